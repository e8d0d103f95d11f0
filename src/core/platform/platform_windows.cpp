#include "platform/platform.h"

namespace platform {

int openFileLimit()
{
    // Winsock sockets are not C runtime descriptors and have no such limit.
    return 0;
}

} // namespace platform
