#pragma once

#include <QByteArray>
#include <QTime>

// The sample kitchen ticket sent by a test print: ESC/POS text, a 192 x 40 dot
// framed picture with two diagonals, and a partial cut. The order number is
// printerId + 1000 and the time line shows `time`; for ids 1 to 8999 it is
// 1187 bytes long.
QByteArray sampleTicketBytes(qint64 printerId, QTime time);
