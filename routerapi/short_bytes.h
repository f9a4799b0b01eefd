// Numbers written straight into a buffer, as the trace's lines take them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mk {
namespace routerapi {

const size_t kDecimalRoom = 11;  // "-2147483648"

// value as %d at out, which has kDecimalRoom bytes of room; answers where it ends.
inline char* PutDecimal(char* out, int32_t value) {
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0) *out++ = '-';
    size_t digits = 1;
    for (uint32_t rest = magnitude / 10; rest != 0; rest /= 10) ++digits;
    char* const end = out + digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

}  // namespace routerapi
}  // namespace mk
