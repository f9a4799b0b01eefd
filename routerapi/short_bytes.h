// Copies and scans of the short runs a reply is made of (most words are under 32 bytes), inline:
// a call to memcpy or memchr costs more than the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mk {
namespace routerapi {

// length bytes, reading and writing none outside either run; the runs do not overlap.
inline void CopyShort(char* to, const char* from, size_t length) {
    if (length > 32) {
        std::memcpy(to, from, length);
    } else if (length >= 16) {  // two copies of 16 that meet or overlap
        char head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + length - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + length - 16, tail, 16);
    } else if (length >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    } else if (length > 0) {
        to[0] = from[0];
        to[length / 2] = from[length / 2];
        to[length - 1] = from[length - 1];
    }
}

// Whether a zero byte is among the first length bytes, reading none past them.
inline bool HoldsZero(const char* bytes, size_t length) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    if (length < 8) {
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] == 0) return true;
        }
        return false;
    }
    if (length > 64) return std::memchr(bytes, 0, length) != nullptr;
    uint64_t any = 0;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        any |= (word - ones) & ~word & highs;
    }
    uint64_t last;  // the last 8, again in part
    std::memcpy(&last, bytes + length - 8, 8);
    any |= (last - ones) & ~last & highs;
    return any != 0;
}

}  // namespace routerapi
}  // namespace mk
