#include "printer_hub.h"

// The USB bridge: the HTTP service that USB fake printers are printed through.

void PrinterHub::_ensureBridge() {}

void PrinterHub::_stopBridge()
{
    m_bridgeStatus = QStringLiteral("Deaktiv");
}
