// Incremental MD5 digest (RFC 1321): Md5Start, any number of Md5Append, one Md5Finish.
#pragma once

#include <cstdint>

namespace mk {
namespace routerapi {

const int kMd5DigestSize = 16;

struct Md5State {
    uint32_t bitCount[2];  // bits appended so far, low word first
    uint32_t chain[4];  // A, B, C, D
    uint8_t buffer[64];  // bytes of the block not yet complete
};

void Md5Start(Md5State& state);
void Md5Append(Md5State& state, const uint8_t* data, int length);  // length <= 0 feeds nothing
void Md5Finish(Md5State& state, uint8_t digest[kMd5DigestSize]);

}  // namespace routerapi
}  // namespace mk
