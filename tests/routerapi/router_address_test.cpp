// Which address texts take the TLS way, and what the tls form accepts or refuses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "routerapi/router_address.h"

namespace mk {
namespace routerapi {
namespace {

// The 64 hex digits of a 32-byte fingerprint, from 0x9D to 0x1F. The tests below use it whole as a
// valid pin and cut or lengthen it to make invalid ones.
const char kPin[] = "9DEC53EEBC7DDFC8C03D3C31C6BC49F83904B7C48CB6BFE70D871F9C3BA2E21F";

TEST(RouterAddress, OnlyTheTlsSchemeLeavesPlainTcp) {
    for (const char* plain :
         {"192.168.88.1", "", "router.lan", "tls:/x", "tls:", "ttls://x", " tls://x", "10.0.0.1#sha256=00"}) {
        EXPECT_FALSE(IsTlsForm(plain)) << plain;
    }
    for (const char* tls : {"tls://x", "TLS://x", "Tls://", "tls://10.0.0.1#junk"}) EXPECT_TRUE(IsTlsForm(tls)) << tls;
}

// The host comes back without scheme, brackets or pin. The last two cases spell one fingerprint in
// two ways, bare upper-case digits and lower-case pairs with colons, and must give the same 32
// bytes.
TEST(RouterAddress, WellFormedTlsAddresses) {
    const struct {
        std::string text;
        const char* host;
        bool pinned;
    } cases[] = {
        {"tls://192.168.88.1", "192.168.88.1", false},
        {"tls://router-1.office.example", "router-1.office.example", false},
        {"TLS://gw_2", "gw_2", false},
        {"tls://[2001:db8::1]", "2001:db8::1", false},
        {"tls://[::1]", "::1", false},
        {"tls://[::ffff:192.0.2.1]", "::ffff:192.0.2.1", false},
        {std::string("tls://10.0.0.1#sha256=") + kPin, "10.0.0.1", true},
        {"tls://10.0.0.1#SHA256=9d:ec:53:ee:bc:7d:df:c8:c0:3d:3c:31:c6:bc:49:f8:39:04:b7:c4:8c:b6:bf:e7:0d:87:1f:9c:3b:"
         "a2:e2:1f",
         "10.0.0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RouterAddress address;
        std::string reason;
        // Asserted rather than expected, since the fields checked below mean nothing after a
        // refusal; the first failure ends the whole test.
        ASSERT_TRUE(ParseTlsAddress(c.text, address, reason)) << reason;
        EXPECT_TRUE(address.tls);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.pinned, c.pinned);
        // The first and last byte show that the digits fill the pin from front to back; the text
        // form then checks every byte between, in upper case with colons however the pin was
        // written.
        if (c.pinned) {
            EXPECT_EQ(address.pin[0], 0x9D);
            EXPECT_EQ(address.pin[31], 0x1F);
            EXPECT_EQ(
                FingerprintText(address.pin),
                "9D:EC:53:EE:BC:7D:DF:C8:C0:3D:3C:31:C6:BC:49:F8:39:04:B7:C4:8C:B6:BF:E7:0D:87:1F:9C:3B:A2:E2:1F");
        }
    }
}

TEST(RouterAddress, MalformedTlsAddressesSayWhy) {
    const std::string pin = kPin;
    const char* const cases[][2] = {
        {"tls://", "no host"},
        {"tls://#sha256=00", "no host"},
        {"tls://10.0.0.1:8729", "the port is Init's own"},
        {"tls://router/api", "the port is Init's own"},
        {"tls://rou ter", "not allowed"},
        {"tls://[::1", "IPv6"},
        {"tls://[zz::1]", "IPv6"},
        {"tls://10.0.0.1#", "only sha256="},
        {"tls://10.0.0.1#sha1=00", "only sha256="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        RouterAddress address;
        std::string reason;
        EXPECT_FALSE(ParseTlsAddress(c[0], address, reason));
        EXPECT_NE(reason.find(c[1]), std::string::npos) << reason;
    }
    // In turn 63 digits, 65 digits, 64 characters of which the last is not hex, and none at all;
    // each must give the very same reason.
    for (const std::string& digits : {pin.substr(1), pin + "0", pin.substr(1) + "g", std::string("")}) {
        SCOPED_TRACE(digits);
        RouterAddress address;
        std::string reason;
        EXPECT_FALSE(ParseTlsAddress("tls://10.0.0.1#sha256=" + digits, address, reason));
        EXPECT_EQ(reason, "a SHA-256 fingerprint is 64 hex digits");
    }
    RouterAddress address;
    std::string reason;
    // One character over the 253 that a DNS name can have; only the refusal is checked, not its
    // reason.
    EXPECT_FALSE(ParseTlsAddress("tls://" + std::string(254, 'a'), address, reason));
}

// Brackets take an IPv6 address and nothing else: what they hold is never looked up as a name.
// The system's own reader (inet_pton) is the judge of what an IPv6 address is.
TEST(RouterAddress, BracketsHoldAnIPv6AddressOrAreMalformed) {
    // The "refused" divider only helps the reader: the expected result of each entry is worked out
    // at run time, so a new one can go anywhere in the list.
    const char* const cases[] = {
        "::1",
        "2001:db8::1",
        "1:2:3:4:5:6:7:8",
        "1::",
        "1:2:3:4:5:6:7::",
        "::ffff:192.0.2.1",
        "64:ff9b::10.0.0.1",
        "FE80::A",
        "1:2:3:4:5:6:1.2.3.4",
        // refused
        "1.2.3.4",
        "dead",
        "beef.cafe",
        "1",
        "::::",
        ":::1",
        "1::2::3",
        "1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5:6:7::8",
        "12345::1",
        ":1",
        "1:",
        "1::2:",
        "::ffff:010.0.0.1",
        "::ffff:1.2.3",
        "::ffff:1.2.3.4.5",
        "1.2.3.4::",
        "1:2:3:4:5:6:7:1.2.3.4",
        "fe80::1%eth0",
        "g::1",
    };
    for (const char* inside : cases) {
        SCOPED_TRACE(inside);
        in6_addr parsed;
        // inet_pton returns 1 only for text it could read; the parsed bytes themselves are not
        // used.
        const bool system = inet_pton(AF_INET6, inside, &parsed) == 1;
        RouterAddress address;
        std::string reason;
        EXPECT_EQ(ParseTlsAddress(std::string("tls://[") + inside + "]", address, reason), system) << reason;
        if (system) {
            // The host keeps the spelling it was given, so `FE80::A` is not turned into lower
            // case.
            EXPECT_EQ(address.host, inside);
        } else {
            EXPECT_EQ(reason, std::string("not an IPv6 address: ") + inside);
        }
    }
}

// The unspecified addresses reach this machine itself: refused in either form, however written.
TEST(RouterAddress, AnAddressOfThisMachineIsNoRouter) {
    const char* const cases[][2] = {
        {"tls://0.0.0.0", "0.0.0.0 reaches this machine, not a router"},
        {"tls://000.0.00.0", "0.0.0.0 reaches this machine, not a router"},
        {"tls://[::]", "[::] reaches this machine, not a router"},
        {"tls://[0:0::0]", "[0:0::0] reaches this machine, not a router"},
        {"tls://[0:0:0:0:0:0:0:0]#sha256=00", "[0:0:0:0:0:0:0:0] reaches this machine, not a router"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        RouterAddress address;
        std::string reason;
        EXPECT_FALSE(ParseTlsAddress(c[0], address, reason));
        EXPECT_EQ(reason, c[1]);
    }
    RouterAddress address;
    std::string reason;
    // Three of its four parts are zero, so a check that looked at less than the whole address
    // would refuse it wrongly.
    EXPECT_TRUE(ParseTlsAddress("tls://0.0.0.1", address, reason)) << "only the unspecified address itself";
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
