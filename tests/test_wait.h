#pragma once

#include <QtGlobal>

// How long a test waits for its peer: `ms`, times QUILLET_TEST_WAIT_SCALE
// where a slow (emulated) machine sets it.
inline int scaledWait(int ms)
{
    static const int scale = qMax(1, qEnvironmentVariableIntValue("QUILLET_TEST_WAIT_SCALE"));
    return ms * scale;
}
