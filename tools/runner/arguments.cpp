// Arguments that name where their value is, so that a password need not be on the command line:
//   mk-run MK.so Init 192.168.88.1 8728 admin @env:MK_PASSWORD     (or @- : a line of standard input)
#include "runner.h"

namespace mkhost {

namespace {

// ResolveArguments compares only words that begin with "@", and ValueOf tests this prefix after
// "@@", so "@@env:X" is plain text and not a variable.
const char kEnvironment[] = "@env:";

// The value an argument stands for; false with the message.
bool ValueOf(const char* word, char** value, Text* problem) {
    // Tested first so that an escaped word never reaches the "@env:" and "@-" forms below.
    if (StartsWith(word, "@@")) {
        // The length counts both "@" signs but no terminator, which is just the size of the
        // shortened text with its terminator: "@@x" has length 3, and the 3 bytes copied are "@",
        // "x" and the zero.
        size_t size = Length(word);  // the value drops the first "@"
        *value = static_cast<char*>(sys::Allocate(size));
        if (!*value) {
            problem->Append("out of memory");
            return false;
        }
        CopyBytes(*value, word + 1, size);
        return true;
    }
    if (StartsWith(word, kEnvironment)) {
        // sizeof counts the terminating zero, so 1 is taken off: the name starts 5 characters into
        // the word. An empty name is refused before the environment is asked.
        const char* name = word + sizeof(kEnvironment) - 1;
        if (!*name || !sys::EnvironmentValue(name, value)) {
            problem->Append(word)
                .Append(": the environment variable ")
                .Append(*name ? name : "(no name)")
                .Append(" is not set");
            return false;
        }
        return true;
    }
    if (Equal(word, "@-")) {
        // Each "@-" takes one line, in command-line order, because ResolveArguments walks the
        // calls and their arguments in that order.
        if (!sys::ReadInputLine(value)) {
            problem->Append("@-: standard input ended before a line for it");
            return false;
        }
        return true;
    }
    *value = nullptr;
    return true;
}

}  // namespace

// Works in two passes: the values are gathered in found, with their argv positions in where, and
// argv is changed only once all of them were obtained. Values are not looked at again, so a
// variable holding "@-" is passed as that text.
bool ResolveArguments(const PlannedCall* calls, size_t count, char** argv, char*** values, size_t* valueCount,
                      Text* problem) {
    size_t arguments = 0;
    for (size_t c = 0; c < count; ++c) {
        arguments += static_cast<size_t>(calls[c].count);
    }
    // Sized for the case that every argument needs a value; with no arguments there is still room
    // for one entry, so the request is never for zero bytes.
    char** found = static_cast<char**>(sys::Allocate((arguments ? arguments : 1) * sizeof(char*)));
    int* where = static_cast<int*>(sys::Allocate((arguments ? arguments : 1) * sizeof(int)));
    size_t used = 0;
    bool ok = found && where;
    for (size_t c = 0; ok && c < count; ++c) {
        for (long a = 0; ok && a < calls[c].count; ++a) {
            int at = calls[c].first + static_cast<int>(a);
            // Only argument positions are visited, so a method name is never replaced.
            if (!StartsWith(argv[at], "@")) {
                continue;
            }
            char* value = nullptr;
            ok = ValueOf(argv[at], &value, problem);
            if (ok && value) {
                found[used] = value;
                where[used++] = at;
            }
        }
    }
    // argv is still untouched here, so freeing the values gathered so far leaves no pointer to
    // them behind.
    if (!ok) {
        FreeArguments(found, used);
        sys::Free(where);
        return false;
    }
    for (size_t i = 0; i < used; ++i) {
        // From here argv points into the blocks in found, so the caller may free them only after
        // the last call has run.
        argv[where[i]] = found[i];
    }
    sys::Free(where);
    *values = found;
    *valueCount = used;
    return true;
}

// Frees the values and the array that holds them; null means that nothing was resolved.
void FreeArguments(char** values, size_t count) {
    if (!values) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        sys::Free(values[i]);
    }
    sys::Free(values);
}

}  // namespace mkhost
