// What one run of the host holds: the library, the objects the host gave out and got back,
// what the test hooks recorded, and the message-box watcher.
#pragma once

#include "host_objects.h"
#include "library.h"
#include "output.h"

namespace mkhost {

struct HostState {
    static const int kSlots = 8;
    static const size_t kMaxWaits = 512;

    HostState();
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    AddInLibrary library;
    CountingMemoryManager* memory;
    HostConnection* connection;
    IComponentBase* objects[kSlots] = {};
    const HChar* classNames = nullptr;  // from the first classnames

    // Recorded by the hooks installed through MkSetTestHooks.
    sys::Mutex* hookMutex;
    unsigned waits[kMaxWaits] = {};
    size_t waitCount = 0;
    Text notices;  // each quoted, joined by ", "
    bool hooksSleep = false;  // the recording wait also sleeps for real

    // The message-box watcher prints into the main output while a call is under way.
    Output* mainOutput = nullptr;
    int callsUnderWay = 0;  // atomic
    sys::Thread* watcher = nullptr;
    int watcherStop = 0;  // atomic
};

// The wait and notice hooks the library calls; they record into the installed state.
void InstallHookState(HostState* state);
void RecordingWait(unsigned milliseconds);
void RecordingNotice(const char* text);

void StartWatcher(HostState& state);
void StopWatcher(HostState& state);

}  // namespace mkhost
