/*
 * Turns each non-empty libFuzzer input into one call of a control API input reader and traps when
 * the result breaks a rule.
 */
#include "net/api_input.h"

#include <QUrlQuery>

#include <cstddef>
#include <cstdint>

// What a control API client controls: Host and Content-Type values, the
// bodies of every changing request and the query strings. The first byte
// chooses the reader; anything but ApiError escaping is a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without this, data[0] would be read past the end and size - 1 would wrap.
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 8) {
        case 0:
            // A blank host must not pass as loopback.
            if (loopbackHost(input) && input.trimmed().isEmpty())
                __builtin_trap();
            break;
        case 1:
            isJsonContent(input);
            break;
        case 2: {
            const NewPrinter printer = readNewPrinter(input);
            if (printer.paperMm != 58 && printer.paperMm != 80)
                __builtin_trap();
            break;
        }
        case 3:
        case 4: {
            // A first byte of 11 gives 11 % 8 = 3, so lan; 12 gives 4, so usb.
            const PrinterType type = data[0] % 8 == 3 ? PrinterType::lan : PrinterType::usb;
            const PrinterChange change = readPrinterChange(input, type);
            // An absent label is valid; a present one must hold more than whitespace.
            if (change.label && change.label->trimmed().isEmpty())
                __builtin_trap();
            break;
        }
        case 5:
            readAddressMode(input);
            break;
        case 6: {
            const JournalQuery query = readJournalQuery(QUrlQuery(QString::fromUtf8(input)));
            if (query.since < 0 || (query.printerId && *query.printerId < 0))
                __builtin_trap();
            break;
        }
        default: {
            // The first line feed parts event id from query: "5\na=1" gives "5" and "a=1"; without
            // one, the query is empty.
            const qsizetype split = input.indexOf('\n');
            const QByteArrayView lastEventId = split < 0 ? input : input.first(split);
            const QString query = split < 0 ? QString() : QString::fromUtf8(input.sliced(split + 1));
            if (readStreamSince(lastEventId, QUrlQuery(query)) < -1)
                __builtin_trap();
            break;
        }
        }
    } catch (const ApiError &error) {
        // Rejecting input is fine, but only with status 400 and a message.
        if (error.status != 400 || error.message.empty())
            __builtin_trap();
    }
    return 0;
}
