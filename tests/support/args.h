// Method parameters as a host builds them: tVariants over strings that live as long as the list.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "include/types.h"

class Args {
public:
    // Values point into texts: a copy would point into the original's strings, a move keeps them.
    Args() = default;
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    Args(Args&&) = default;
    Args& operator=(Args&&) = default;

    Args& Text(const std::u16string& text) {
        texts.push_back(text);
        tVariant v = Blank(VTYPE_PWSTR);
        v.value.wstr.pwstrVal = &texts.back()[0];
        v.value.wstr.wstrLen = static_cast<uint32_t>(text.size());
        values.push_back(v);
        return *this;
    }
    Args& NullText(uint32_t length = 0) {
        tVariant v = Blank(VTYPE_PWSTR);
        v.value.wstr.wstrLen = length;
        values.push_back(v);
        return *this;
    }
    // A text whose wstrLen says length, whatever the units hold (zero-terminated after them).
    Args& Sized(const std::u16string& text, uint32_t length) {
        Text(text);
        values.back().value.wstr.wstrLen = length;
        return *this;
    }
    Args& I4(int32_t value) {
        tVariant v = Blank(VTYPE_I4);
        v.value.lVal = value;
        values.push_back(v);
        return *this;
    }
    Args& R8(double value) {
        tVariant v = Blank(VTYPE_R8);
        v.value.dblVal = value;
        values.push_back(v);
        return *this;
    }
    Args& Empty() {
        values.push_back(Blank(VTYPE_EMPTY));
        return *this;
    }
    Args& Raw(const tVariant& value) {
        values.push_back(value);
        return *this;
    }

    tVariant* Data() { return values.empty() ? nullptr : values.data(); }
    long Count() const { return static_cast<long>(values.size()); }

    static tVariant Blank(TYPEVAR vt) {
        tVariant v;
        std::memset(&v, 0, sizeof(v));
        v.vt = vt;
        return v;
    }

private:
    std::deque<std::u16string> texts;
    std::vector<tVariant> values;
};
