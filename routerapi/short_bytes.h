// Copies, scans and numbers of the short runs a reply and its trace are made of (most words are
// under 32 bytes), inline: a call to memcpy or memchr costs more than the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mk {
namespace routerapi {

// The first and the last sizeof(Word) bytes of a run one to two Words long, both read before
// either is written.
template <typename Word>
inline void CopyEnds(char* to, const char* from, size_t length) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + length - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + length - sizeof tail, &tail, sizeof tail);
}
struct Bytes16 {
    char bytes[16];
};

// length bytes, reading and writing none outside either run; the runs do not overlap.
inline void CopyShort(char* to, const char* from, size_t length) {
    if (length > 32) {
        std::memcpy(to, from, length);
    } else if (length >= 16) {
        CopyEnds<Bytes16>(to, from, length);
    } else if (length >= 8) {
        CopyEnds<uint64_t>(to, from, length);
    } else if (length >= 4) {
        CopyEnds<uint32_t>(to, from, length);
    } else if (length > 0) {
        to[0] = from[0];
        to[length / 2] = from[length / 2];
        to[length - 1] = from[length - 1];
    }
}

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
