// mk-run: loads the add-in as the host does and calls its methods by name from the command line.
//   mk-run ./MK-linux-x64.so Init 192.168.88.1 8728 admin "" IsUser guest1   ->   Init -> true
// Built on the host core, with no C runtime on Windows: only the core's texts and sys calls.
#pragma once

#include "core/host_state.h"

namespace mkhost {

// argv in UTF-8; answers the exit status (RunExit).
int RunnerMain(int argc, char** argv);

enum RunExit { kRunAllCalled = 0, kRunCallRefused = 1, kRunUsage = 2, kRunNoLibrary = 3, kRunAnsweredFalse = 4 };

struct RunOptions {
    const char* library = nullptr;
    const char* resultsPath = nullptr;  // null: results on standard error
    bool closeBoxes = false;  // close each "Error" message box at once and print its text
    bool quiet = false;  // the library's trace (its standard output) goes nowhere
    bool help = false;
    bool version = false;
    int firstCall = 0;  // argv index of the first method name
};

// Options come before the library; everything after it is methods and their arguments.
bool ParseOptions(int argc, char** argv, RunOptions* options, Text* problem);

// One call from the command line: the method and its arguments argv[first..first+count).
struct PlannedCall {
    long method;
    const char* name;  // as typed
    int first;
    long count;
};

// Resolves every call (FindMethod, GetNParams) before any runs; false with the message.
bool PlanCalls(HostState& state, IComponentBase* object, int argc, char** argv, int first, PlannedCall* calls,
               size_t* count, Text* problem);

// Replaces each argument of the calls written @env:NAME or @- with the variable's value or the
// next line of standard input (@@x stands for @x); false with the message, nothing replaced
// for good. The values are blocks from sys::Allocate, for FreeArguments.
bool ResolveArguments(const PlannedCall* calls, size_t count, char** argv, char*** values, size_t* valueCount,
                      Text* problem);
void FreeArguments(char** values, size_t count);

// "Init/Инициализация (4 arguments), Close/Закрыть (none), ..." from the extension description.
void AppendMethodList(HostState& state, IComponentBase* object, Text* out);

// GetClassNames, GetClassObject, Init, setMemManager, RegisterExtensionAs; false with the message.
bool OpenComponent(HostState& state, const char* path, IComponentBase** object, Text* problem);
// Done and DestroyObject, then the library is unloaded.
void CloseComponent(HostState& state, IComponentBase** object);

// Calls one method and prints "Name -> result"; false when the component refused the call.
// *answeredFalse tells whether the result was the Boolean False.
bool RunCall(HostState& state, Output& out, IComponentBase* object, const PlannedCall& call, char** argv,
             bool* answeredFalse);

// The usage text, on standard output (not the results channel).
void PrintToStandardOutput(const char* text);

}  // namespace mkhost
