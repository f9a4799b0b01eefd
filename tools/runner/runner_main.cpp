// mk-run's body, shared by the Linux and the Windows entry points.
#include "mk_version.h"
#include "runner.h"

namespace mkhost {

namespace {

// The exit statuses repeat the RunExit values, and the limit of 61 words is kWindowsMaxWords - 2,
// so a change to either has to be made here as well.
const char kUsage[] =
    "usage: mk-run [--results FILE] [--quiet] [--close-boxes] LIBRARY [METHOD ARGUMENT...]...\n"
    "\n"
    "Loads the MK add-in LIBRARY as 1C:Enterprise does and calls its methods in order, each\n"
    "method name (English or Russian) followed by exactly as many arguments as it takes:\n"
    "  mk-run ./MK-linux-x64.so Init 192.168.88.1 8728 admin \"\" AddUser guest1 s3cret IsUser guest1\n"
    "Init's port goes to the component as a number when it is one; every other argument as a\n"
    "string. An argument @env:NAME is the value of the environment variable NAME, @- the next\n"
    "line of standard input (a password then stays out of the process list); @@TEXT is @TEXT.\n"
    "Every call is checked before the first one runs. Each result is printed on a line\n"
    "of its own (\"Init -> true\") on standard error or into FILE; the library's trace stays on\n"
    "standard output. With no method, the methods are listed. On Windows at most 61 words\n"
    "may follow the program's name.\n"
    "\n"
    "options:\n"
    "  --results FILE  write the results into FILE (created anew) instead of standard error\n"
    "  --quiet         no trace: the library's standard output goes nowhere (results stay)\n"
    "  --close-boxes   Windows: close each \"Error\" message box at once and print\n"
    "                  \"messagebox Error: TEXT\" with the results (else a failed Init waits for OK)\n"
    "  --version       mk-run's version (the version of MK it belongs to)\n"
    "  -h, --help      this text\n"
    "\n"
    "exit status:\n"
    "  0  every call ran and none answered false\n"
    "  1  the component refused a call (CallAsFunc answered false); the calls after it did not run\n"
    "  2  the command line is wrong (unknown option or method, wrong number of arguments, an\n"
    "     @env: variable not set, no line left for @-, a results file that cannot be\n"
    "     written); nothing was called\n"
    "  3  the library did not load, is no add-in library, or gave no component object\n"
    "  4  every call ran, and at least one answered false (Init could not connect or log in,\n"
    "     IsUser found no such user, ...): mk-run ... Init ... || alert\n";

#if defined(_WIN32)
// The Windows entry point splits at most this many words, the program's name included.
const int kWindowsMaxWords = 63;
#endif

// Selects standard error as the output first, so a complaint goes there even when --results was
// given.
void Complain(const Text& problem) {
    sys::OpenOutput(nullptr);
    Text line("mk-run: ");
    line.Append(problem).AppendChar('\n');
    sys::WriteOutput(line.Data(), line.Size());
}

// Runs everything between opening and closing the component. Planning, resolving arguments and
// opening the results come first, and a failure in any of them returns kRunUsage before a method
// has been called.
int RunSession(HostState& state, IComponentBase* object, const RunOptions& options, int argc, char** argv) {
    // One entry per word is enough, because each planned call uses up at least its method name.
    PlannedCall* calls = new PlannedCall[argc];
    size_t count = 0;
    Text problem;
    if (!PlanCalls(state, object, argc, argv, options.firstCall, calls, &count, &problem)) {
        Complain(problem);
        delete[] calls;
        return kRunUsage;
    }
    char** values = nullptr;
    size_t valueCount = 0;
    // Comes after planning, which tells arguments from method names, and before the results file
    // is opened, so a missing variable does not cost the user an earlier results file. On failure
    // it has already freed its own blocks.
    if (!ResolveArguments(calls, count, argv, &values, &valueCount, &problem)) {
        Complain(problem);
        delete[] calls;
        return kRunUsage;
    }
    // Opened before the first call, so that a file that cannot be written stops the run while the
    // component has done nothing yet.
    if (!sys::OpenOutput(options.resultsPath)) {
        problem.Append("cannot write the results file ").Append(options.resultsPath);
        Complain(problem);
        FreeArguments(values, valueCount);
        delete[] calls;
        return kRunUsage;
    }
    int exitCode = kRunAllCalled;
    Output* out = new Output(true);
    // Shared through the state for as long as out lives; it is cleared below before out is
    // deleted, so the state never keeps a dangling pointer.
    state.mainOutput = out;
    if (options.closeBoxes && sys::MessageBoxesSupported()) {
        StartWatcher(state);
    }
    // Without methods the session prints the list and ends with kRunAllCalled.
    if (count == 0) {
        Text line("methods: ");
        AppendMethodList(state, object, &line);
        out->Line(line);
    }
    for (size_t i = 0; i < count; ++i) {
        bool answeredFalse = false;
        if (!RunCall(state, *out, object, calls[i], argv, &answeredFalse)) {
            // A refusal ends the run and replaces an earlier status: if the first call answered
            // false and the second is refused, the exit status is 1, not 4.
            exitCode = kRunCallRefused;
            break;
        }
        if (answeredFalse) {
            // Kept for the rest of the run unless a call is refused; a later call that answers
            // true does not reset it to 0.
            exitCode = kRunAnsweredFalse;
        }
    }
    // Called whether or not a watcher was started. It has to come before mainOutput is cleared and
    // out is deleted, as the watcher is given the whole state.
    StopWatcher(state);
    state.mainOutput = nullptr;
    delete out;
    sys::CloseOutput();
    // argv points into these blocks for the replaced arguments, so they are freed only after the
    // last RunCall.
    FreeArguments(values, valueCount);
    delete[] calls;
    return exitCode;
}

}  // namespace

// Settles everything that needs no library first: options, help, version and the word limit. Only
// then is the component opened, used by RunSession and closed.
int RunnerMain(int argc, char** argv) {
    RunOptions options;
    Text problem;
    if (!ParseOptions(argc, argv, &options, &problem)) {
        problem.Append(" (mk-run --help tells how)");
        Complain(problem);
        return kRunUsage;
    }
    // Must come before options.library is used, since ParseOptions leaves it null for help and
    // version.
    if (options.help) {
        PrintToStandardOutput(kUsage);
        return kRunAllCalled;
    }
    if (options.version) {
        PrintToStandardOutput("mk-run " MK_VERSION "\n");
        return kRunAllCalled;
    }
#if defined(_WIN32)
    // The splitter stops at 63 words without saying so, which means an argc of 63 may hide lost
    // words and is refused. The largest accepted argc is 62: the program's name and 61 words.
    if (argc >= kWindowsMaxWords) {
        problem.Append("at most ").AppendSigned(kWindowsMaxWords - 2).Append(" words may follow the program's name");
        Complain(problem);
        return kRunUsage;
    }
#endif
    // Done before the library is loaded, so what it prints while loading is silenced too, and
    // after the help and version texts, which need standard output.
    if (options.quiet) {
        sys::SilenceStandardOutput();
    }
    HostState* state = new HostState();
    IComponentBase* object = nullptr;
    // Stays the answer if OpenComponent fails; otherwise the session's status replaces it.
    int exitCode = kRunNoLibrary;
    if (OpenComponent(*state, options.library, &object, &problem)) {
        exitCode = RunSession(*state, object, options, argc, argv);
        // Runs after every session, also one that ended in a usage error, because the component is
        // already set up by then.
        CloseComponent(*state, &object);
    } else {
        Complain(problem);
    }
    // Comes last because the state holds the library, the connection and the memory manager that
    // the component works with.
    delete state;
    return exitCode;
}

}  // namespace mkhost
