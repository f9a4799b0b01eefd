/*
 * Converts the login's 16-byte values to and from 32 hex digits, two digits a byte; only the
 * reading direction leaves a trace.
 */
#include "hex.h"

#include "trace.h"

namespace mk {
namespace routerapi {

namespace {

int DigitValue(char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= '0' && c <= '9') return c - '0';
    return 0;
}

}  // namespace

std::vector<uint8_t> HexToBytes(const std::string& text, TraceBuffer& trace) {
    std::vector<uint8_t> bytes;
    if (text.size() != 32) return bytes;
    bytes.reserve(16);
    for (size_t i = 0; i < 32; i += 2) {
        // The third character, 0, ends the pair as a C string for the trace's %s.
        char binWork[3] = {text[i], text[i + 1], 0};
        trace.Line("binWork = %s\n", binWork);
        bytes.push_back(HexPairToByte(binWork, trace));
    }
    return bytes;
}

uint8_t HexPairToByte(const char binWork[2], TraceBuffer& trace) {
    // "a7" gives 16 * 10 + 7 = 167; the largest pair, "ff", gives 255, so the cast below loses
    // nothing.
    int value = 16 * DigitValue(binWork[0]) + DigitValue(binWork[1]);
    trace.Line("%d\n", value);
    return static_cast<uint8_t>(value);
}

std::string BytesToHex(const uint8_t bytes[16]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace routerapi
}  // namespace mk
