// Parameters as a host can really send them: strings, integral numbers, and everything else refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "args.h"
#include "operations/parameters.h"

using mk::operations::Parameters;
using mk::operations::ReadPort;
using mk::operations::ReadText;
using mk::operations::WideText;

namespace {

// Feeds hand-built tVariant arrays to ReadText and ReadPort and checks the verdict along with what
// arrives in the output argument. Typed stores raw 64-bit contents under whatever type tag it is
// given, so a case can carry more bits than the type uses; Real fills the float or double field
// instead. The tables run each case as a one-element array, while the other tests vary the index,
// the count and the array pointer.
tVariant Typed(TYPEVAR vt, uint64_t bits) {
    tVariant v = Args::Blank(vt);
    v.value.ullVal = bits;
    return v;
}

tVariant Real(TYPEVAR vt, double value) {
    tVariant v = Args::Blank(vt);
    if (vt == VTYPE_R4) {
        v.value.fltVal = static_cast<float>(value);
    } else {
        v.value.dblVal = value;
    }
    return v;
}

}  // namespace

TEST(Parameters, TextOnlyFromAString) {
    Args args;
    args.Text(u"bob").Text(u"").I4(5).Empty().R8(1.5);
    args.Raw(Typed(VTYPE_PSTR, 0));
    Parameters parameters{args.Data(), args.Count()};
    WideText text(u"untouched");
    EXPECT_TRUE(ReadText(parameters, 0, text));
    EXPECT_EQ(std::u16string(text.Units()), u"bob");
    EXPECT_TRUE(ReadText(parameters, 1, text));
    EXPECT_EQ(std::u16string(text.Units()), u"");
    // Indexes 2 to 5 are the I4, the empty value, the R8 and the narrow string; none of them is
    // converted to text.
    for (long index = 2; index < args.Count(); ++index) {
        EXPECT_FALSE(ReadText(parameters, index, text)) << index;
    }
    // The count itself is the first index outside the array.
    EXPECT_FALSE(ReadText(parameters, args.Count(), text));
    EXPECT_FALSE(ReadText(parameters, -1, text));
}

// A text is the wstrLen units the host passed; only a length of 0 sends the reading on to the
// terminator, for hosts that leave it unset.
TEST(Parameters, TextIsTheUnitsItsLengthCounts) {
    // The explicit 14 is 5 + 1 + 8 units; without it the literal would end at its inner zero.
    const std::u16string zeroInside(u"alice\0anything", 14);
    // The length is what the host claims and may differ from the units stored. zeroInside has its
    // zero at index 5: length 14 takes it in and is refused, length 5 stops just before it and
    // gives `alice`, and length 0 reads up to it with the same outcome.
    struct Case {
        const char* what;
        bool nullPointer;
        std::u16string units;
        uint32_t length;
        bool accepted;
        std::u16string text;
    } cases[] = {
        {"whole", false, u"bob", 3, true, u"bob"},
        {"shorter than the terminator", false, u"alice", 3, true, u"ali"},
        {"length unset", false, u"bob", 0, true, u"bob"},
        {"empty", false, u"", 0, true, u""},
        {"null pointer, length 0: the empty text", true, u"", 0, true, u""},
        {"null pointer with a length", true, u"", 3, false, u""},
        {"U+0000 inside", false, zeroInside, 14, false, u""},
        {"U+0000 last", false, std::u16string(u"bob\0", 4), 4, false, u""},
        {"U+0000 alone", false, std::u16string(1, u'\0'), 1, false, u""},
        {"U+0000 past the length", false, zeroInside, 5, true, u"alice"},
        {"length 0 before a zero", false, zeroInside, 0, true, u"alice"},
    };
    for (const Case& c : cases) {
        Args args;
        if (c.nullPointer) {
            args.NullText(c.length);
        } else {
            args.Sized(c.units, c.length);
        }
        WideText text(u"untouched");
        EXPECT_EQ(ReadText(Parameters{args.Data(), 1}, 0, text), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(std::u16string(text.Units()), c.text) << c.what;
            // The length has to match the accepted text and not the buffer: 3 for `alice` cut to
            // `ali`.
            EXPECT_EQ(text.Length(), c.text.size()) << c.what;
        }
    }
}

TEST(Parameters, NothingIsReadPastTheCountOrWithoutAnArray) {
    Args args;
    args.Text(u"bob").I4(8728);
    WideText text;
    int32_t port = 0;
    // The array really holds two parameters, so these refusals come from the count or the null
    // pointer alone.
    EXPECT_FALSE(ReadText(Parameters{args.Data(), 0}, 0, text));
    EXPECT_FALSE(ReadPort(Parameters{args.Data(), 1}, 1, port));
    EXPECT_FALSE(ReadText(Parameters{nullptr, 2}, 0, text));
    EXPECT_FALSE(ReadText(Parameters{args.Data(), -3}, 0, text));
    // The same slot that was refused with a count of 1 is read once the count covers it.
    EXPECT_TRUE(ReadPort(Parameters{args.Data(), 2}, 1, port));
    EXPECT_EQ(port, 8728);
}

TEST(Parameters, PortFromAnyIntegralNumber) {
    // Integers are widened by their own signedness, then cut to 32 bits: 0xFFFF is -1 as I2 but
    // 65535 as UI2, and 2^32 + 8728 gives 8728. 65536 + 8728 stays whole here, as the cut to 16
    // bits is not ReadPort's. Reals pass only when they are whole numbers in range, so 8728.5,
    // NaN, infinity and 1e300 are refused. A by-reference I4 is refused although its base type
    // would pass.
    struct Case {
        tVariant value;
        bool accepted;
        int32_t port;
    } cases[] = {
        {Typed(VTYPE_I4, 8728), true, 8728},
        {Typed(VTYPE_I4, static_cast<uint32_t>(-1)), true, -1},
        {Typed(VTYPE_I4, 65536 + 8728), true, 65536 + 8728},
        {Typed(VTYPE_INT, 8728), true, 8728},
        {Typed(VTYPE_I2, 0xFFFF), true, -1},
        {Typed(VTYPE_I1, 0x7F), true, 127},
        {Typed(VTYPE_UI1, 0xFF), true, 255},
        {Typed(VTYPE_UI2, 0xFFFF), true, 65535},
        {Typed(VTYPE_UI4, 8728), true, 8728},
        {Typed(VTYPE_UINT, 8728), true, 8728},
        {Typed(VTYPE_I8, (1ull << 32) + 8728), true, 8728},
        {Typed(VTYPE_UI8, (1ull << 40) + 8728), true, 8728},
        {Real(VTYPE_R8, 8728.0), true, 8728},
        {Real(VTYPE_R8, -1.0), true, -1},
        {Real(VTYPE_R8, 4294967296.0 + 8728), true, 8728},
        {Real(VTYPE_R4, 8728.0), true, 8728},
        {Real(VTYPE_R8, 8728.5), false, 0},
        {Real(VTYPE_R8, std::numeric_limits<double>::quiet_NaN()), false, 0},
        {Real(VTYPE_R8, std::numeric_limits<double>::infinity()), false, 0},
        {Real(VTYPE_R8, 1e300), false, 0},
        {Real(VTYPE_R4, 0.25), false, 0},
        {Typed(VTYPE_EMPTY, 0), false, 0},
        {Typed(VTYPE_NULL, 0), false, 0},
        {Typed(VTYPE_BOOL, 1), false, 0},
        {Typed(VTYPE_PWSTR, 0), false, 0},
        {Typed(VTYPE_DATE, 0), false, 0},
        {Typed(VTYPE_I4 | VTYPE_BYREF, 0), false, 0},
    };
    for (const Case& c : cases) {
        Args args;
        args.Raw(c.value);
        // No accepted case yields 12345, so a refusal that writes to the output shows up below.
        int32_t port = 12345;
        EXPECT_EQ(ReadPort(Parameters{args.Data(), 1}, 0, port), c.accepted) << "vt " << c.value.vt;
        EXPECT_EQ(port, c.accepted ? c.port : 12345) << "vt " << c.value.vt;
    }
}
