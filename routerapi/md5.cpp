/*
 * Computes an MD5 digest from data fed in pieces of whatever size. Md5Append counts the bits and
 * runs Transform on each full 64-byte block, keeping the remainder in the state's buffer;
 * Md5Finish pads through the same Md5Append and writes the chain out as bytes. After that the
 * state includes the padding, so another digest needs a new Md5Start.
 */
#include "md5.h"

#include <cstring>

namespace mk {
namespace routerapi {

namespace {

// floor(|sin(i + 1)| * 2^32)
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotations by round, repeating every four steps: step 21 is in round 1 at 21 % 4 = 1, so it
// rotates by 9.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// bits must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value. kShift stays within 4 to 23.
inline uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

void Transform(uint32_t chain[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    }
    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    for (int step = 0; step < 64; ++step) {
        int round = step / 16;
        uint32_t mixed;
        int index;
        switch (round) {
            case 0:
                mixed = (b & c) | (~b & d);
                index = step;
                break;
            case 1:
                mixed = (b & d) | (c & ~d);
                index = (1 + 5 * step) % 16;
                break;
            case 2:
                mixed = b ^ c ^ d;
                index = (5 + 3 * step) % 16;
                break;
            default:
                mixed = c ^ (b | ~d);
                index = (7 * step) % 16;
                break;
        }
        uint32_t next = b + RotateLeft(a + mixed + x[index] + kSine[step], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
}

}  // namespace

void Md5Start(Md5State& state) {
    state.bitCount[0] = 0;
    state.bitCount[1] = 0;
    state.chain[0] = 0x67452301;
    state.chain[1] = 0xefcdab89;
    state.chain[2] = 0x98badcfe;
    state.chain[3] = 0x10325476;
}

void Md5Append(Md5State& state, const uint8_t* data, int length) {
    if (length <= 0) return;
    // Bytes waiting in the buffer, worked out before the count moves on: after 100 bytes the count
    // is 800 bits, and 800 / 8 % 64 = 36.
    size_t used = (state.bitCount[0] >> 3) & 63;
    uint32_t bits = static_cast<uint32_t>(length) << 3;
    state.bitCount[1] += static_cast<uint32_t>(length) >> 29;
    state.bitCount[0] += bits;
    // A sum smaller than what was just added has wrapped, so one carries into the high word.
    if (state.bitCount[0] < bits) ++state.bitCount[1];

    size_t left = static_cast<size_t>(length);
    if (used > 0) {
        size_t take = 64 - used < left ? 64 - used : left;
        std::memcpy(state.buffer + used, data, take);
        data += take;
        left -= take;
        if (used + take < 64) return;
        Transform(state.chain, state.buffer);
    }
    for (; left >= 64; data += 64, left -= 64) Transform(state.chain, data);
    if (left > 0) std::memcpy(state.buffer, data, left);
}

void Md5Finish(Md5State& state, uint8_t digest[kMd5DigestSize]) {
    // The length is saved before the padding goes in, because Md5Append counts the padding too.
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(state.bitCount[i / 4] >> (8 * (i % 4)));
    static const uint8_t kPad[64] = {0x80};
    size_t used = (state.bitCount[0] >> 3) & 63;
    // Fills up to byte 56 of a block, leaving 8 for the length: 20 used take 36, while 60 used
    // take 60 and run into a further block. At 56 used it is 64, not 0, since the 0x80 byte must
    // go in.
    int padLength = static_cast<int>(used < 56 ? 56 - used : 120 - used);
    Md5Append(state, kPad, padLength);
    Md5Append(state, lengthBytes, 8);
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(state.chain[i / 4] >> (8 * (i % 4)));
}

}  // namespace routerapi
}  // namespace mk
