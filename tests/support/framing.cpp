/*
 * Builds and reads the length-prefixed byte form of sentences. Frames joins what Frame makes,
 * Frame puts a Prefix before each word, and ReadPrefix undoes Prefix at a given offset.
 */
#include "framing.h"

namespace mk {
namespace test {

std::string Prefix(uint64_t length) {
    std::string prefix;
    int more;
    if (length < 0x80) {
        more = 0;
    } else if (length < 0x4000) {
        more = 1;
        // The marker bits sit above the length in its top byte: 0x3FFF becomes 0xBFFF and goes out
        // as BF FF.
        length |= 0x8000;
    } else if (length < 0x200000) {
        more = 2;
        length |= 0xC00000;
    } else if (length < 0x10000000) {
        more = 3;
        length |= 0xE0000000;
    } else {
        // Here the marker is a byte of its own and four length bytes follow: 0x10000000 gives F0
        // 10 00 00 00.
        prefix.push_back(static_cast<char>(0xF0));
        more = 3;
    }
    for (int shift = 8 * more; shift >= 0; shift -= 8) prefix.push_back(static_cast<char>((length >> shift) & 0xFF));
    return prefix;
}

std::string Frame(const Words& words) {
    std::string bytes;
    for (const std::string& word : words) bytes += Prefix(word.size()) + word;
    bytes.push_back('\0');
    return bytes;
}

std::string Frames(const std::vector<Words>& sentences) {
    std::string bytes;
    for (const Words& words : sentences) bytes += Frame(words);
    return bytes;
}

bool ReadPrefix(const std::string& bytes, size_t at, uint64_t& length, size_t& size) {
    if (at >= bytes.size()) return false;
    unsigned char first = static_cast<unsigned char>(bytes[at]);
    int more = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : first >= 0x80 ? 1 : 0;
    // Strips the marker: for BF FF this leaves 0x3F, and the loop makes it 0x3FFF.
    length = first & (more == 4 ? 0x00 : more == 3 ? 0x1F : more == 2 ? 0x3F : more == 1 ? 0x7F : 0xFF);
    // On this failure length has already changed; size has not.
    if (at + 1 + more > bytes.size()) return false;
    for (int i = 1; i <= more; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
    size = 1 + static_cast<size_t>(more);
    return true;
}

}  // namespace test
}  // namespace mk
