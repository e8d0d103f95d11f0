#include "decode/bridge_decoder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// JSON text -> parse -> decode, as the bridge does with a request's content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const nlohmann::json content = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!content.is_array())
        return 0;
    try {
        const TicketPtr ticket = BridgeDecoder::decode(content);
        if (ticket->hasRaster())
            __builtin_trap();
    } catch (const std::domain_error &) {
        // an infinite `lines` value, the one documented failure
    }
    return 0;
}
