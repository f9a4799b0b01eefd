/*
 * Parses a record line in one pass from left to right. Scanner keeps a cursor into the text, and
 * its methods consume a token or return false; ParseSimRecordLine drives it key by key and gives
 * up at the first failure, since a failed string, number or list may leave the cursor part-way
 * through.
 */
#include "sim_record_line.h"

#include <cstdlib>

namespace {

// Reads the flat JSON objects the simulator writes (json.dumps, ASCII only).
class Scanner {
public:
    // Only a reference is kept, so the line must outlive the scanner.
    explicit Scanner(const std::string& s) : s_(s) {}

    void Blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    // On a mismatch only blanks have been skipped, so the caller can go on to try another token at
    // the same place.
    bool Take(char c) {
        Blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        Blanks();
        return i_ == s_.size();
    }
    bool Peek(char c) {
        Blanks();
        return i_ < s_.size() && s_[i_] == c;
    }

    // A JSON string; \u00XX escapes become the byte 0xXX (the words were decoded as latin-1).
    bool String(std::string& out) {
        out.clear();
        if (!Take('"')) return false;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    unsigned long code = std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16);
                    if (code > 0xFF) return false;
                    out += static_cast<char>(code);
                    i_ += 4;
                    break;
                }
                default: out += e; break;  // \" \\ \/
            }
        }
        return false;
    }

    bool Number(long& out) {
        Blanks();
        size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        if (i_ == start) return false;
        out = std::strtol(s_.substr(start, i_ - start).c_str(), nullptr, 10);
        return true;
    }

    bool StringList(std::vector<std::string>& out) {
        out.clear();
        if (!Take('[')) return false;
        // The empty list is settled first, because the loop demands a string after the bracket and
        // after each comma; ["a",] therefore fails.
        if (Take(']')) return true;
        do {
            std::string w;
            if (!String(w)) return false;
            out.push_back(std::move(w));
        } while (Take(','));
        return Take(']');
    }

private:
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

bool ParseSimRecordLine(const std::string& line, SimRecordLine& out) {
    // Clears what an earlier line left in out. When the parse fails later, out may hold some
    // fields of the bad line, so use it only after true.
    out = SimRecordLine{};
    Scanner sc(line);
    if (!sc.Take('{')) return false;
    bool sawConn = false;
    if (!sc.Take('}')) {
        do {
            std::string key;
            if (!sc.String(key) || !sc.Take(':')) return false;
            long number = 0;
            std::string text;
            if (key == "conn") {
                if (!sc.Number(number)) return false;
                out.conn = static_cast<int>(number);
                sawConn = true;
            } else if (key == "words") {
                if (!sc.StringList(out.words)) return false;
            } else if (key == "event") {
                if (!sc.String(out.event)) return false;
            } else if (sc.Peek('"')) {
                // The value of an unknown key is read and dropped if it is a string or an integer.
                // Any other kind, such as a list or true, fails the line.
                if (!sc.String(text)) return false;
            } else if (!sc.Number(number)) {
                return false;
            }
        } while (sc.Take(','));
        if (!sc.Take('}')) return false;
    }
    // Only conn is required, so {} is refused, and so is any text after the closing brace.
    return sawConn && sc.AtEnd();
}
