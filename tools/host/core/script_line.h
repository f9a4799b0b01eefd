// One line of a host script split into words.
//
// Words are separated by blanks. Double quotes group blanks into a word ("Init " or "" for
// the empty text); inside or outside quotes \uXXXX gives one UTF-16 code unit exactly, and
// \\ \" \s (blank) \t \n \r \0 the obvious units, so any name survives any locale:
//   findmethod \u0418\u043D\u0438\u0446\u0438\u0430\u043B\u0438\u0437\u0430\u0446\u0438\u044F
#pragma once

#include "text.h"

namespace mkhost {

struct Word {
    Text utf8;  // the decoded word as UTF-8 (what keywords and numbers are matched on)
    WideText wide;  // the decoded word as UTF-16 units (what the component is given)
    bool quoted = false;  // began with a quote: always a text, never a keyword
};

class ScriptLine {
public:
    static const size_t kMaxWords = 40;

    // False with a reason for an unterminated quote, a bad escape or too many words.
    bool Parse(const char* bytes, size_t size, Text* error);
    size_t Count() const { return count; }
    const Word& operator[](size_t index) const { return words[index]; }
    // The raw text after the first word, blanks at both ends trimmed (for expect).
    const char* Rest() const { return rest.Data(); }
    // Word index is a keyword: present, unquoted and equal to keyword.
    bool Is(size_t index, const char* keyword) const {
        return index < count && !words[index].quoted && words[index].utf8.Is(keyword);
    }

private:
    Word words[kMaxWords];
    size_t count = 0;
    Text rest;
};

}  // namespace mkhost
