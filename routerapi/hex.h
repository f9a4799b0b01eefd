// The login's hex texts: the router's 32-digit challenge in, the 32-digit digest out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mk {
namespace routerapi {

class TraceBuffer;

// 16 bytes, zero bytes kept; no bytes unless the text is exactly 32 characters. Traced per pair.
std::vector<uint8_t> HexToBytes(const std::string& text, TraceBuffer& trace);
// binWork: two characters, high digit first; a character outside 0-9a-fA-F counts as 0. Traced.
uint8_t HexPairToByte(const char binWork[2], TraceBuffer& trace);
std::string BytesToHex(const uint8_t bytes[16]);  // 32 lowercase digits

}  // namespace routerapi
}  // namespace mk
