#include "router_address.h"

#include <cctype>
#include <cstring>

namespace mk {
namespace routerapi {

namespace {

const char kScheme[] = "tls://";
const size_t kSchemeLength = sizeof(kScheme) - 1;
const size_t kLongestName = 253;

// word must be in lower case, since only text is lowered. A text that ends before word does is no
// match.
bool EqualsIgnoringCase(const std::string& text, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i) {
        if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    }
    return true;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Text a system reader takes for an IPv4 address: parts of decimal digits or 0x and hex digits
// ("127.1", "0x7f.0.0.1", "0127.0.0.1"), which then must be a dotted IPv4 address as we read it.
bool LooksNumeric(const std::string& text) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find('.', start);
        if (end == std::string::npos) end = text.size();
        size_t digits = start;
        // The 0x is skipped only with something after it, and that part may then hold hex digits:
        // in "0x7f.1" the 7f passes as hex, the 1 as decimal.
        if (end - start > 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X')) digits += 2;
        for (size_t i = digits; i < end; ++i) {
            if (digits == start ? !std::isdigit(static_cast<unsigned char>(text[i])) : DigitValue(text[i]) < 0) {
                return false;
            }
        }
        if (end == text.size()) return true;
        start = end + 1;
    }
}

// An IPv6 address as RFC 4291 writes it: eight groups of one to four hex digits joined by
// colons, one "::" standing for one or more zero groups, the last two groups possibly a dotted
// IPv4 address ("::ffff:192.0.2.1"). No zone ("%eth0").
bool IsIPv6Address(const std::string& text) {
    int groups = 0;
    bool compressed = false;
    size_t at = 0;
    if (text.compare(0, 2, "::") == 0) {
        compressed = true;
        at = 2;
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    while (at < text.size()) {
        size_t end = text.find(':', at);
        if (end == std::string::npos) end = text.size();
        const std::string group = text.substr(at, end - at);
        if (end == text.size() && group.find('.') != std::string::npos) {
            uint32_t ignored;
            std::string reason;
            if (!ParseDottedIPv4(group, ignored, reason)) return false;
            for (size_t i = 0; i + 1 < group.size(); ++i) {
                // the system reads no leading zero here, and would look the text up as a name
                if (group[i] == '0' && (i == 0 || group[i - 1] == '.') && group[i + 1] != '.') return false;
            }
            groups += 2;
            break;
        }
        if (group.empty() || group.size() > 4) return false;
        for (char c : group) {
            if (DigitValue(c) < 0) return false;
        }
        ++groups;
        if (end == text.size()) break;
        at = end + 1;
        if (at < text.size() && text[at] == ':') {
            if (compressed) return false;
            compressed = true;
            ++at;
        } else if (at == text.size()) {
            return false;  // "1::2:" ends with a lone colon
        }
    }
    return compressed ? groups < 8 : groups == 8;
}

// "192.0.2.1": the address without leading zeros.
std::string DottedText(uint32_t networkOrder) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&networkOrder);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

bool NameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; }

bool ParseHost(const std::string& text, RouterAddress& address, std::string& reason) {
    std::string& host = address.host;
    if (text.empty()) {
        reason = "no host after tls://";
        return false;
    }
    if (text.front() == '[') {  // [2001:db8::1]
        if (text.size() < 3 || text.back() != ']') {
            reason = "an IPv6 address must be written [like::this]";
            return false;
        }
        host = text.substr(1, text.size() - 2);
        if (!IsIPv6Address(host)) {
            reason = "not an IPv6 address: " + host;
            return false;
        }
        if (host.find_first_not_of(":0") == std::string::npos) {
            reason = std::string("[") + host + "] " + kThisMachine;
            return false;
        }
        return true;
    }
    if (text.size() > kLongestName) {
        reason = "host name longer than 253 characters";
        return false;
    }
    for (char c : text) {
        if (c == ':' || c == '/') {
            reason = "only a host may follow tls:// (the port is Init's own)";
            return false;
        }
        if (!NameCharacter(c)) {
            reason = "character not allowed in a host name";
            return false;
        }
    }
    if (LooksNumeric(text)) {
        if (!ParseDottedIPv4(text, address.ipv4, reason)) return false;
        if (address.ipv4 == 0) {
            reason = std::string("0.0.0.0 ") + kThisMachine;
            return false;
        }
        address.dotted = true;
        host = DottedText(address.ipv4);
        return true;
    }
    host = text;
    return true;
}

bool ParsePin(const std::string& text, uint8_t* pin, std::string& reason) {
    if (!EqualsIgnoringCase(text, 0, "sha256=")) {
        reason = "after # only sha256=<64 hex digits> is understood";
        return false;
    }
    size_t digits = 0;
    for (size_t i = 7; i < text.size(); ++i) {
        if (text[i] == ':') continue;
        int value = DigitValue(text[i]);
        if (value < 0 || digits == 2 * platform::kSha256Size) {
            reason = "a SHA-256 fingerprint is 64 hex digits";
            return false;
        }
        // The high digit sets the byte with its low half 0, then the low digit is joined in: "AB"
        // stores 0xA0, then 0xA0 | 0x0B = 0xAB. The digit limit above keeps digits / 2 inside pin.
        pin[digits / 2] = static_cast<uint8_t>(digits % 2 ? (pin[digits / 2] | value) : value << 4);
        ++digits;
    }
    if (digits != 2 * platform::kSha256Size) {
        reason = "a SHA-256 fingerprint is 64 hex digits";
        return false;
    }
    return true;
}

}  // namespace

bool ParseDottedIPv4(const std::string& text, uint32_t& networkOrder, std::string& reason) {
    uint8_t parts[4];
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at == text.size() || text[at] != '.') break;
            ++at;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            // Checked after each digit, so value never passes 255 * 10 + 9 = 2559 and a long run
            // of digits cannot overflow it.
            if (value > 255) {
                reason = "a part above 255";
                return false;
            }
            ++at;
            ++digits;
        }
        if (digits == 0) {
            reason = "not four decimal numbers joined by dots";
            return false;
        }
        parts[part] = static_cast<uint8_t>(value);
        // The whole text must be used up: "1.2.3.4.5" still has ".5" left here, so the loop ends
        // and the text is refused.
        if (part == 3 && at == text.size()) {
            std::memcpy(&networkOrder, parts, sizeof(parts));
            return true;
        }
    }
    reason = "not four decimal numbers joined by dots";
    return false;
}

bool IsTlsForm(const std::string& text) { return EqualsIgnoringCase(text, 0, kScheme); }

bool ParseTlsAddress(const std::string& text, RouterAddress& address, std::string& reason) {
    address = RouterAddress();
    address.tls = true;
    std::string rest = text.substr(kSchemeLength);
    size_t hash = rest.find('#');
    if (!ParseHost(rest.substr(0, hash), address, reason)) return false;
    if (hash == std::string::npos) return true;
    address.pinned = true;
    return ParsePin(rest.substr(hash + 1), address.pin, reason);
}

bool ParseRouterAddress(const std::string& text, RouterAddress& address, std::string& why) {
    std::string reason;
    if (IsTlsForm(text)) {
        if (ParseTlsAddress(text, address, reason)) return true;
        why = "Malformed TLS address: " + reason;
        return false;
    }
    address = RouterAddress();
    const std::string shown = text.c_str();  // up to a zero byte, as a trace line shows text
    if (!ParseDottedIPv4(text, address.ipv4, reason)) {
        why = "Not a dotted IPv4 address: " + shown + " (" + reason + "); a host name takes the tls:// form";
        return false;
    }
    if (address.ipv4 == 0) {
        why = "Refused address " + shown + ": it " + kThisMachine;
        return false;
    }
    address.dotted = true;
    address.host = DottedText(address.ipv4);
    return true;
}

std::string FingerprintText(const uint8_t* sha256) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < platform::kSha256Size; ++i) {
        // Colons go between bytes only: 32 bytes give 64 digits and 31 colons, 95 characters.
        if (i) text += ':';
        text += kDigits[sha256[i] >> 4];
        text += kDigits[sha256[i] & 15];
    }
    return text;
}

}  // namespace routerapi
}  // namespace mk
