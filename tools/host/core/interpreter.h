// The host's command language: one command a line, results as lines of text.
#pragma once

#include "host_state.h"
#include "script_line.h"

namespace mkhost {

enum Outcome { kPassed = 0, kCheckFailed = 1, kScriptError = 2 };

// What a command works with. One per script or thread; the state is shared.
struct Context {
    HostState& state;
    Output& out;
    int slot = 0;  // the object the commands address (use N)
    uint64_t lastElapsed = 0;  // microseconds the last action command took
    int lineNumber = 0;
    Text problem;  // why a command failed

    Context(HostState& s, Output& o) : state(s), out(o) {}
    IComponentBase*& Object() { return state.objects[slot]; }
    // The current object, or null with a problem reported.
    IComponentBase* NeedObject();
    Outcome Fail(const char* reason);  // a check failed
    Outcome Error(const char* reason);  // the script is wrong
    void Print(const Text& line) { out.Line(line); }
    void Print(const char* line) { out.Line(line); }
};

typedef Outcome (*CommandFunction)(Context& context, const ScriptLine& line);

struct Command {
    const char* name;
    CommandFunction run;
    bool check;  // a check: not timed, does not start a new group of lines
};

struct CommandList {
    const Command* commands;
    size_t count;
};

// The command groups, one file each.
CommandList ExportCommands();
CommandList ObjectCommands();
CommandList CallCommands();
CommandList FlowCommands();

// Runs a script. Lines: blank and "#..." are skipped; "thread" ... "end" blocks run together
// at the next "join". Stops at the first failed check or script error.
Outcome RunScript(HostState& state, Output& out, const char* script, size_t size, int firstLine, int slot);

// The number or name of a method: a number word is taken as it is, a name is looked up with
// FindMethod. False (with a problem) when the name is unknown.
bool ResolveMethod(Context& context, IComponentBase* object, const Word& word, long* number);

}  // namespace mkhost
