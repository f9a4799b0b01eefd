// mkhost LIBRARY SCRIPT [--out FILE] [--no-stdout]: loads the add-in and runs a script of host commands.
#include "host_main.h"

#include "interpreter.h"

namespace mkhost {

namespace {

// Turns the command line into one script run and the run's outcome into the exit code. The order
// of setup matters: the result output is opened first, then the script is read, then the library
// is loaded, which must find standard output as the options left it. Script commands work on one
// HostState. At the end the watcher is stopped before the library, the state and the output it
// prints to go away.
const char kUsage[] =
    "usage: mkhost LIBRARY SCRIPT [--out FILE] [--no-stdout]\n"
    "  runs the host commands of SCRIPT (UTF-8, one a line) against the add-in LIBRARY;\n"
    "  results go to FILE, or to standard error (standard output is the library's)\n"
    "  --no-stdout: the library loads with no standard output, as in a program without a console\n"
    "  exit 0 all checks passed, 1 a check failed, 2 the script or the library is wrong\n";

}  // namespace

int HostMain(int argc, char** argv) {
    if (argc == 2 && Equal(argv[1], "--count-sockets")) {
        return sys::OwnSockets();
    }
    const char* libraryPath = nullptr;
    const char* scriptPath = nullptr;
    const char* outPath = nullptr;
    bool noStdout = false;
    for (int i = 1; i < argc; ++i) {
        if (Equal(argv[i], "--out") && i + 1 < argc) {
            outPath = argv[++i];
        } else if (Equal(argv[i], "--no-stdout")) {
            noStdout = true;
        } else if (!libraryPath) {
            libraryPath = argv[i];
        } else if (!scriptPath) {
            scriptPath = argv[i];
        } else {
            // A third positional argument clears scriptPath, so the test below answers with the
            // usage text.
            scriptPath = nullptr;
            break;
        }
    }
    if (!libraryPath || !scriptPath || !sys::OpenOutput(outPath)) {
        // A failed OpenOutput leaves no usable descriptor, so output goes back to standard error
        // before the usage is written.
        sys::OpenOutput(nullptr);
        sys::WriteOutput(kUsage, sizeof(kUsage) - 1);
        return kScriptError;
    }
    Output* out = new Output(true);
    char* script = nullptr;
    size_t size = 0;
    if (!sys::ReadFile(scriptPath, &script, &size)) {
        Text line("ERROR: cannot read the script ");
        out->Line(line.Append(scriptPath));
        delete out;
        sys::CloseOutput();
        return kScriptError;
    }
    const char* text = script;
    if (size >= 3 && SameBytes(script, "\xEF\xBB\xBF", 3)) {
        text += 3;
        size -= 3;
    }
    if (noStdout) {
        // Descriptor 1 is dropped only now: the output file is already open and so cannot be given
        // the freed number.
        sys::DropStandardOutput();
    }
    HostState* state = new HostState();
    state->mainOutput = out;
    Text error;
    Outcome outcome = kScriptError;
    if (!state->library.Load(libraryPath, &error)) {
        Text line("ERROR: ");
        out->Line(line.Append(error));
    } else if (!state->library.Complete()) {
        Text line("ERROR: an export is missing; found ");
        state->library.DescribeExports(&line);
        out->Line(line);
    } else {
        outcome = RunScript(*state, *out, text, size, 1, 0);
    }
    StopWatcher(*state);
    bool objectsLeft = false;
    for (IComponentBase* object : state->objects) {
        objectsLeft = objectsLeft || object;
    }
    // An object still held in a slot needs the library's code, so the library then stays loaded.
    if (!objectsLeft) {
        state->library.Unload();
    }
    delete state;
    delete out;
    sys::Free(script);
    sys::CloseOutput();
    return outcome;
}

}  // namespace mkhost
