// The command line: options, then the library, then methods each followed by its arguments.
#include "runner.h"

namespace mkhost {

namespace {

// Gives the part of the component that answers questions about its methods; the method numbers
// used in this file are the ones it hands out.
ILanguageExtenderBase* Extender(IComponentBase* object) { return static_cast<ILanguageExtenderBase*>(object); }

void AppendArgumentCount(long count, Text* out) {
    if (count == 0) {
        out->Append("none");
    } else {
        out->AppendSigned(count).Append(count == 1 ? " argument" : " arguments");
    }
}

// The method's name under alias 0 or 1, from a memory-manager block the host then frees.
void AppendMethodName(HostState& state, IComponentBase* object, long method, long alias, Text* out) {
    const HChar* name = Extender(object)->GetMethodName(method, alias);
    if (!name) {
        out->Append("?");
        return;
    }
    out->AppendUtf16(name, Length(name));
    state.memory->Release(name);
}

}  // namespace

// Reads options from argv[1] up to the first word that does not start with "-", which is the
// library. For "mk-run --quiet MK.so Init" the library is at index 2 and firstCall becomes 3.
bool ParseOptions(int argc, char** argv, RunOptions* options, Text* problem) {
    int i = 1;
    for (; i < argc && StartsWith(argv[i], "-"); ++i) {
        // Ends the options, so that a library whose name starts with "-" can still be given.
        if (Equal(argv[i], "--")) {
            ++i;
            break;
        }
        // Help and version return at once: the words after them are not checked and library stays
        // null, so the caller must handle both before it uses library.
        if (Equal(argv[i], "--help") || Equal(argv[i], "-h")) {
            options->help = true;
            return true;
        }
        if (Equal(argv[i], "--version")) {
            options->version = true;
            return true;
        }
        if (Equal(argv[i], "--close-boxes")) {
            options->closeBoxes = true;
        } else if (Equal(argv[i], "--quiet")) {
            options->quiet = true;
        } else if (Equal(argv[i], "--results") && i + 1 < argc) {
            // The next word is taken as the file name whatever it looks like, even if it starts
            // with "-".
            options->resultsPath = argv[++i];
        } else if (Equal(argv[i], "--results")) {
            // Reached only when --results is the last word, since the branch above takes the other
            // case.
            problem->Append("--results needs a file name");
            return false;
        } else {
            problem->Append("unknown option ").Append(argv[i]);
            return false;
        }
    }
    if (i >= argc) {
        problem->Append("no library given");
        return false;
    }
    options->library = argv[i];
    // Equals argc when no method follows the library; PlanCalls then plans nothing and the session
    // lists the methods instead.
    options->firstCall = i + 1;
    return true;
}

// Asks the component itself for names and argument counts, so the list matches the loaded library.
// It also ends the message for an unknown method.
void AppendMethodList(HostState& state, IComponentBase* object, Text* out) {
    long methods = Extender(object)->GetNMethods();
    for (long m = 0; m < methods; ++m) {
        if (m) {
            out->Append(", ");
        }
        AppendMethodName(state, object, m, 0, out);
        out->AppendChar('/');
        AppendMethodName(state, object, m, 1, out);
        out->Append(" (");
        AppendArgumentCount(Extender(object)->GetNParams(m), out);
        out->AppendChar(')');
    }
}

bool PlanCalls(HostState& state, IComponentBase* object, int argc, char** argv, int first, PlannedCall* calls,
               size_t* count, Text* problem) {
    *count = 0;
    int i = first;
    while (i < argc) {
        WideText name;
        name.AppendUtf8(argv[i], Length(argv[i]));
        long method = Extender(object)->FindMethod(name.Data());
        if (method < 0) {
            // Behind a call the word may be one of its arguments typed too many (a password's
            // second half): only its place and the call before it are named, never their words.
            if (*count) {
                const PlannedCall& last = calls[*count - 1];
                // The place counts from 1 at the first word after the library: with first at 2, a
                // stray word at index 9 is reported as word 8.
                problem->Append("word ")
                    .AppendSigned(i - first + 1)
                    .Append(" after the library is no method (it follows ");
                problem->Append(last.name).Append(", which takes ");
                AppendArgumentCount(last.count, problem);
                problem->Append("; the word is not shown, as it may be one of them)");
            } else {
                problem->Append("unknown method \"").Append(argv[i]).AppendChar('"');
            }
            problem->Append("\n  the methods: ");
            AppendMethodList(state, object, problem);
            return false;
        }
        long params = Extender(object)->GetNParams(method);
        // A negative count is treated as none, so that i moves forward by at least one word each
        // round and the loop ends.
        params = params < 0 ? 0 : params;
        // The words behind the method name; the name itself is not counted.
        int left = argc - i - 1;
        if (params > left) {
            problem->Append(argv[i]).Append(" takes ");
            AppendArgumentCount(params, problem);
            problem->Append(", but ").AppendSigned(left).Append(left == 1 ? " follows it" : " follow it");
            return false;
        }
        // Only pointers and indexes into argv are stored, so argv must outlive the plan.
        // ResolveArguments later swaps the words at these indexes, and RunCall then reads the new
        // ones.
        calls[(*count)++] = PlannedCall{method, argv[i], i + 1, params};
        i += 1 + static_cast<int>(params);
    }
    return true;
}

}  // namespace mkhost
