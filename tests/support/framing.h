// The tests' own framing of the router's words, written apart from the product's so that the
// two can disagree: `!re`, `=name=bob` -> 03 21 72 65 09 3d 6e 61 6d 65 3d 62 6f 62 00.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mk {
namespace test {

typedef std::vector<std::string> Words;

// Every form: 1 byte below 0x80, 2 below 0x4000, 3 below 0x200000, 4 below 0x10000000, then
// 0xF0 and four bytes.
std::string Prefix(uint64_t length);
std::string Frame(const Words& words);  // one sentence, ended by its empty word
std::string Frames(const std::vector<Words>& sentences);  // every sentence framed, in order

// The length a prefix at bytes[at] gives and the prefix's size; false when cut short.
bool ReadPrefix(const std::string& bytes, size_t at, uint64_t& length, size_t& size);

}  // namespace test
}  // namespace mk
