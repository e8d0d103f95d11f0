#include "net/accept_control.h"

#include "hub/printer_hub.h"
#include "platform/platform.h"

#include <algorithm>

int fittedConnectionCap(int cap, int least)
{
    constexpr int allCaps = PrinterHub::maxOpenConnections + bridgeConnectionCap + apiConnectionCap;
    // Fonts, pipes, listeners and what the system's libraries open.
    constexpr int reserve = 64;
    static const int limit = platform::openFileLimit();
    if (limit <= 0 || limit - reserve >= allCaps)
        return cap;
    return std::max(least, int(qint64(cap) * std::max(0, limit - reserve) / allCaps));
}
