#include "net/http_framing.h"

#include <cstddef>
#include <cstdint>

// A connection's bytes framed as they arrive in pieces: the first byte of the
// input chooses the piece size, so splits inside every part of a request are
// covered. Framing the same bytes in one piece must agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    HttpFraming pieces(4096);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!pieces.feed(bytes.sliced(at, std::min(piece, bytes.size() - at))))
            break;
    }
    HttpFraming whole(4096);
    whole.feed(bytes);
    if (pieces.fault() != whole.fault() || pieces.heads().size() != whole.heads().size()
        || pieces.inRequest() != whole.inRequest())
        __builtin_trap();
    for (size_t i = 0; i < whole.heads().size(); ++i) {
        const HttpHead &a = pieces.heads()[i];
        const HttpHead &b = whole.heads()[i];
        if (a.method != b.method || a.target != b.target || a.keepAlive != b.keepAlive || a.path() != b.path()
            || (a.target.startsWith('/') && !a.path().startsWith('/')))
            __builtin_trap();
    }

    // Keeping the bodies changes no framing, and whole requests come out
    // alike, bodies and all, however the bytes were split.
    HttpFraming keptPieces(4096);
    keptPieces.keepBodies();
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!keptPieces.feed(bytes.sliced(at, std::min(piece, bytes.size() - at))))
            break;
    }
    HttpFraming keptWhole(4096);
    keptWhole.keepBodies();
    keptWhole.feed(bytes);
    if (keptWhole.fault() != whole.fault() || keptWhole.heads().size() != whole.heads().size()
        || keptPieces.requests().size() != keptWhole.requests().size()
        || keptWhole.requests().size() > keptWhole.heads().size())
        __builtin_trap();
    for (size_t i = 0; i < keptWhole.requests().size(); ++i) {
        const HttpHead &a = keptPieces.requests()[i];
        const HttpHead &b = keptWhole.requests()[i];
        if (a.method != b.method || a.target != b.target || a.body != b.body || b.target != whole.heads()[i].target
            || b.body.size() > 4096)
            __builtin_trap();
    }
    return 0;
}
