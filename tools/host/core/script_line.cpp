// Splitting a script line into words.
#include "script_line.h"

namespace mkhost {

namespace {

// Turns one script line into words, each held both as UTF-8 and as UTF-16 units. Parse skips
// blanks, opens the next word and decodes bytes, quotes and escapes into it until an unquoted
// blank. A line that fails leaves its reason in error and the words read so far in place; the next
// Parse clears them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void AddUnit(Word& word, HChar unit) {
    word.wide.AppendUnit(unit);
    word.utf8.AppendUtf16(&unit, 1);
}

}  // namespace

bool ScriptLine::Parse(const char* bytes, size_t size, Text* error) {
    // Only the first count words can hold anything from the previous line, a half-read one
    // included, because count goes up before a word is filled.
    for (size_t i = 0; i < count; ++i) {
        words[i].utf8.Clear();
        words[i].wide.Clear();
        words[i].quoted = false;
    }
    count = 0;
    rest.Clear();
    size_t i = 0;
    while (i < size) {
        while (i < size && IsBlank(bytes[i])) {
            ++i;
        }
        if (i >= size) {
            break;
        }
        // The second word is about to start, so the raw tail is taken here, with quotes and
        // escapes still undecoded: "expect  a b " gives "a b".
        if (count == 1) {
            size_t end = size;
            while (end > i && IsBlank(bytes[end - 1])) {
                --end;
            }
            rest.Append(bytes + i, end - i);
        }
        if (count == kMaxWords) {
            error->Append("too many words");
            return false;
        }
        Word& word = words[count++];
        // Only the first byte decides: a"b c" is one word but not quoted, while "" is an empty
        // word that still counts.
        word.quoted = bytes[i] == '"';
        bool inQuotes = false;
        while (i < size && (inQuotes || !IsBlank(bytes[i]))) {
            char c = bytes[i];
            if (c == '"') {
                inQuotes = !inQuotes;
                ++i;
            } else if (c == '\\') {
                if (i + 1 >= size) {
                    error->Append("backslash at the end of the line");
                    return false;
                }
                char e = bytes[i + 1];
                i += 2;
                switch (e) {
                    case '\\': AddUnit(word, '\\'); break;
                    case '"': AddUnit(word, '"'); break;
                    case 's': AddUnit(word, ' '); break;
                    case 't': AddUnit(word, '\t'); break;
                    case 'n': AddUnit(word, '\n'); break;
                    case 'r': AddUnit(word, '\r'); break;
                    case '0': AddUnit(word, 0); break;
                    case 'u': {
                        int unit = 0;
                        for (int k = 0; k < 4; ++k) {
                            // Running past the line's end counts as a bad digit. For 0418 unit
                            // goes 0, 4, 65, 1048, which is 0x0418.
                            int digit = i + k < size ? HexValue(bytes[i + k]) : -1;
                            if (digit < 0) {
                                error->Append("\\u needs four hex digits");
                                return false;
                            }
                            unit = unit * 16 + digit;
                        }
                        i += 4;
                        AddUnit(word, static_cast<HChar>(unit));
                        break;
                    }
                    default: error->Append("unknown escape \\").AppendChar(e); return false;
                }
            } else {
                // A lead byte and its continuation bytes (10xxxxxx) go over together, since
                // AppendUtf8 needs the whole character: D0 98 makes a run of 2.
                size_t run = 1;
                while (i + run < size && (static_cast<unsigned char>(bytes[i + run]) & 0xC0) == 0x80) {
                    ++run;
                }
                word.wide.AppendUtf8(bytes + i, run);
                word.utf8.Append(bytes + i, run);
                i += run;
            }
        }
        if (inQuotes) {
            error->Append("unterminated quote");
            return false;
        }
    }
    return true;
}

}  // namespace mkhost
