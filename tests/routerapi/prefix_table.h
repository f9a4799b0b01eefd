// Length prefixes at the edge of every form, and secrets of every length, for writing and reading alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mk {
namespace routerapi {
namespace test {

struct PrefixCase {
    int32_t length;
    std::string bytes;
    std::vector<std::string> writeTrace;  // WriteLength's lines
    // The byte is shown sign-extended to 32 bits, so 0x80 reads 0xffffff80 while 0x7F stays 0x7f.
    // Zero is printed without "0x".
    std::string byte1;  // ReadLength's "byte1 = " value
    std::string form;  // ReadLength's form line
};

// Secrets of every length form, a zero byte inside one: after `=password=` or `=response=` each
// must trace as that name alone, its length lines those of the name.
inline const std::vector<std::string>& SecretsOfEveryLength() {
    static const std::vector<std::string> secrets = {"",
                                                     "a",
                                                     "s3cret",
                                                     std::string("pw\0tail", 7),
                                                     std::string(200, 'p'),
                                                     std::string(20000, 'p'),
                                                     std::string(0x200000, 'p')};
    return secrets;
}

// The rows pair the last length of one form with the first of the next: 0x7F and 0x80, 0x3FFF and
// 0x4000, 0x1FFFFF and 0x200000. Prefixes that hold a zero byte are built with an explicit count,
// or the string would end at that zero: 0x4000 is C0 40 00, three bytes. The table is built on the
// first call and shared, so a test that wants more rows adds them to a copy.
inline const std::vector<PrefixCase>& PrefixTable() {
    static const std::vector<PrefixCase> table = {
        {0, std::string("\x00", 1), {"Length of word is 0"}, "0", "1-byte encoded length"},
        {1, "\x01", {"Length of word is 1"}, "0x1", "1-byte encoded length"},
        {0x7F, "\x7F", {"Length of word is 127"}, "0x7f", "1-byte encoded length"},
        {0x80, "\x80\x80", {"Length of word is 128", "messageLength < 0x4000."}, "0xffffff80", "2-byte encoded length"},
        {0x3FFF,
         "\xBF\xFF",
         {"Length of word is 16383", "messageLength < 0x4000."},
         "0xffffffbf",
         "2-byte encoded length"},
        {0x4000,
         std::string("\xC0\x40\x00", 3),
         {"Length of word is 16384", "messageLength < 0x200000."},
         "0xffffffc0",
         "3-byte encoded length"},
        {0x1FFFFF,
         "\xDF\xFF\xFF",
         {"Length of word is 2097151", "messageLength < 0x200000."},
         "0xffffffdf",
         "3-byte encoded length"},
        {0x200000,
         std::string("\xE0\x20\x00\x00", 4),
         {"Length of word is 2097152", "messageLength < 0x10000000."},
         "0xffffffe0",
         "4-byte encoded length"},
        {0xFFFFFFF,
         "\xEF\xFF\xFF\xFF",
         {"Length of word is 268435455", "messageLength < 0x10000000."},
         "0xffffffef",
         "4-byte encoded length"},
    };
    return table;
}

}  // namespace test
}  // namespace routerapi
}  // namespace mk
