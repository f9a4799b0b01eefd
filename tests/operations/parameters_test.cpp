// Parameters as a host can really send them: strings, integral numbers, and everything else refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "args.h"
#include "operations/parameters.h"
#include "trace_capture.h"

using mk::operations::Parameters;
using mk::operations::ReadPort;
using mk::operations::ReadText;
using mk::operations::WideText;
using mk::routerapi::test::TraceCapture;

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
    TraceCapture trace;
    Args args;
    args.Text(u"bob").Text(u"").I4(5).Empty().R8(1.5);
    args.Raw(Typed(VTYPE_PSTR, 0));
    Parameters parameters{args.Data(), args.Count()};
    WideText text(u"untouched");
    EXPECT_TRUE(ReadText(parameters, 0, text));
    EXPECT_EQ(std::u16string(text.Units()), u"bob");
    EXPECT_TRUE(ReadText(parameters, 1, text));
    EXPECT_EQ(std::u16string(text.Units()), u"");
    for (long index = 2; index < args.Count(); ++index) {
        EXPECT_FALSE(ReadText(parameters, index, text)) << index;
    }
    EXPECT_FALSE(ReadText(parameters, args.Count(), text));
    EXPECT_FALSE(ReadText(parameters, -1, text));
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "A call refused: parameter 3 (a parameter) is a number, not a string",
                                 "A call refused: parameter 4 (a parameter) is Undefined, not a string",
                                 "A call refused: parameter 5 (a parameter) is a number, not a string",
                                 "A call refused: parameter 6 (a parameter) is an 8-bit string, not a string",
                                 "A call refused: parameter 7 (a parameter) is missing",
                                 "A call refused: parameter 0 (a parameter) is missing",
                             }));
}

// A text is the wstrLen units the host passed; only a length of 0 sends the reading on to the
// terminator, for hosts that leave it unset.
TEST(Parameters, TextIsTheUnitsItsLengthCounts) {
    const std::u16string zeroInside(u"alice\0anything", 14);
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
        TraceCapture trace;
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
            EXPECT_EQ(text.Length(), c.text.size()) << c.what;
        }
        EXPECT_EQ(trace.Lines().size(), c.accepted ? 0u : 1u) << c.what;
    }
}

TEST(Parameters, NothingIsReadPastTheCountOrWithoutAnArray) {
    TraceCapture trace;
    Args args;
    args.Text(u"bob").I4(8728);
    WideText text;
    int32_t port = 0;
    EXPECT_FALSE(ReadText(Parameters{args.Data(), 0}, 0, text));
    EXPECT_FALSE(ReadPort(Parameters{args.Data(), 1}, 1, port));
    EXPECT_FALSE(ReadText(Parameters{nullptr, 2}, 0, text));
    EXPECT_FALSE(ReadText(Parameters{args.Data(), -3}, 0, text));
    EXPECT_TRUE(ReadPort(Parameters{args.Data(), 2}, 1, port));
    EXPECT_EQ(port, 8728);
}

TEST(Parameters, PortFromAnyIntegralNumber) {
    const char* const kFraction = "is a fractional number, not a whole number";
    const char* const kRange = "is a number out of range, not a whole number";
    struct Case {
        tVariant value;
        int32_t port;
        const char* refused;  // how the line ends; null when accepted
    } cases[] = {
        {Typed(VTYPE_I4, 8728), 8728, nullptr},
        {Typed(VTYPE_I4, static_cast<uint32_t>(-1)), -1, nullptr},
        {Typed(VTYPE_I4, 65536 + 8728), 65536 + 8728, nullptr},
        {Typed(VTYPE_INT, 8728), 8728, nullptr},
        {Typed(VTYPE_I2, 0xFFFF), -1, nullptr},
        {Typed(VTYPE_I1, 0x7F), 127, nullptr},
        {Typed(VTYPE_UI1, 0xFF), 255, nullptr},
        {Typed(VTYPE_UI2, 0xFFFF), 65535, nullptr},
        {Typed(VTYPE_UI4, 8728), 8728, nullptr},
        {Typed(VTYPE_UINT, 8728), 8728, nullptr},
        {Typed(VTYPE_I8, (1ull << 32) + 8728), 8728, nullptr},
        {Typed(VTYPE_UI8, (1ull << 40) + 8728), 8728, nullptr},
        {Real(VTYPE_R8, 8728.0), 8728, nullptr},
        {Real(VTYPE_R8, -1.0), -1, nullptr},
        {Real(VTYPE_R8, 4294967296.0 + 8728), 8728, nullptr},
        {Real(VTYPE_R4, 8728.0), 8728, nullptr},
        {Real(VTYPE_R8, 8728.5), 0, kFraction},
        {Real(VTYPE_R8, std::numeric_limits<double>::quiet_NaN()), 0, kRange},
        {Real(VTYPE_R8, std::numeric_limits<double>::infinity()), 0, kRange},
        {Real(VTYPE_R8, 1e300), 0, kRange},
        {Real(VTYPE_R4, 0.25), 0, kFraction},
        {Typed(VTYPE_EMPTY, 0), 0, "is Undefined, not a number"},
        {Typed(VTYPE_NULL, 0), 0, "is Null, not a number"},
        {Typed(VTYPE_BOOL, 1), 0, "is a Boolean, not a number"},
        {Typed(VTYPE_PWSTR, 0), 0, "is a string, not a number"},
        {Typed(VTYPE_DATE, 0), 0, "is a date, not a number"},
        {Typed(VTYPE_I4 | VTYPE_BYREF, 0), 0, "is a reference or an array, not a number"},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        Args args;
        args.Raw(c.value);
        int32_t port = 12345;
        EXPECT_EQ(ReadPort(Parameters{args.Data(), 1}, 0, port), c.refused == nullptr) << "vt " << c.value.vt;
        EXPECT_EQ(port, c.refused ? 12345 : c.port) << "vt " << c.value.vt;
        EXPECT_EQ(trace.Text(), c.refused ? std::string("A call refused: parameter 1 (a parameter) ") + c.refused + "\n"
                                          : std::string())
            << "vt " << c.value.vt;
    }
}
