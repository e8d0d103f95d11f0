#include "decode/bridge_decoder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

// A whole bridge request body, as the bridge reads it: UTF-8 check, object
// shape, target, content decoded while parsing. Where the content is a
// well-formed array, decoding it after parsing must give the same ticket.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));
    const BridgeDecoder::Request request = BridgeDecoder::readRequest(body);
    if (!request.ticket || request.ticket->hasRaster())
        __builtin_trap();
    if (request.malformed || request.contentMalformed)
        return 0;
    const nlohmann::json parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!parsed.is_object())
        return 0;
    const auto content = parsed.find("content");
    if (content == parsed.end() || !content->is_array())
        return 0;
    try {
        const TicketPtr whole = BridgeDecoder::decode(*content);
        if (whole->lines() != request.ticket->lines() || whole->notes() != request.ticket->notes()
            || whole->cut() != request.ticket->cut())
            __builtin_trap();
    } catch (const std::domain_error &) {
        __builtin_trap(); // the request said it decoded
    }
    return 0;
}
