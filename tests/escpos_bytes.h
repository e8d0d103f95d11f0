#pragma once

#include <QByteArray>

#include <initializer_list>

// ESC/POS bytes written as numbers and characters: bytes({ESC, 'E', 1}).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

inline constexpr int ESC = 0x1B;
inline constexpr int GS = 0x1D;
inline constexpr int FS = 0x1C;
