// The host's state, the recording hooks and the message-box watcher.
#include "host_state.h"

namespace mkhost {

namespace {

// Collects what happens around the library's calls: waits and notices that arrive through the
// hooks, and message boxes that a separate thread finds, reports and closes. The hooks get no
// state argument, so they reach the run through one global pointer and do nothing while it is
// null. They record under hookMutex, while the watcher reads its stop flag and the count of calls
// atomically. mainOutput must be set before the watcher starts and must outlive it.
HostState* hookState = nullptr;  // the state the hooks record into

void WatchForMessageBoxes(void* argument) {
    HostState& state = *static_cast<HostState*>(argument);
    while (!__atomic_load_n(&state.watcherStop, __ATOMIC_SEQ_CST)) {
        void* window = sys::FindTopWindow("Error");
        if (!window) {
            sys::SleepMilliseconds(10);
            continue;
        }
        bool duringCall = __atomic_load_n(&state.callsUnderWay, __ATOMIC_SEQ_CST) > 0;
        char text[512];
        bool errorIcon = false;
        Text line("messagebox Error: ");
        if (sys::ReadMessageBox(window, text, sizeof(text), &errorIcon)) {
            line.Append(text);
        } else {
            line.Append("(text unreadable)");
        }
        if (!errorIcon) {
            line.Append(" (no error icon)");
        }
        if (!duringCall) {
            line.Append(" (outside a call)");
        }
        state.mainOutput->Line(line);
        // On standard output too: the trace before it is what the library had written while the box was up.
        line.Append("\n");
        sys::WriteStandardOutput(line.Data(), line.Size());
        sys::CloseMessageBox(window);
        // Waits up to 500 times 10 ms, about 5 s, for this window to go, so that one box is not
        // reported twice.
        for (int i = 0; i < 500 && sys::FindTopWindow("Error") == window; ++i) {
            sys::SleepMilliseconds(10);
        }
    }
}

}  // namespace

HostState::HostState()
    : memory(new CountingMemoryManager()), connection(new HostConnection()), hookMutex(sys::NewMutex()) {}

HostState::~HostState() {
    // The watcher thread reads this state, so it must end before any member is freed.
    StopWatcher(*this);
    if (hookState == this) {
        hookState = nullptr;
    }
    delete memory;
    delete connection;
    sys::DeleteMutex(hookMutex);
}

void InstallHookState(HostState* state) { hookState = state; }

void RecordingWait(unsigned milliseconds) {
    HostState* state = hookState;
    if (!state) {
        return;
    }
    sys::Lock(state->hookMutex);
    if (state->waitCount < HostState::kMaxWaits) {
        state->waits[state->waitCount++] = milliseconds;
    }
    bool sleep = state->hooksSleep;
    sys::Unlock(state->hookMutex);
    // Sleeping after the unlock lets other threads record meanwhile. Once kMaxWaits entries are
    // stored, a wait is no longer recorded but can still sleep.
    if (sleep) {
        sys::SleepMilliseconds(milliseconds);
    }
}

void RecordingNotice(const char* text) {
    HostState* state = hookState;
    if (!state) {
        return;
    }
    WideText wide;
    if (text) {
        wide.AppendUtf8(text, Length(text));
    }
    sys::Lock(state->hookMutex);
    if (state->notices.Size()) {
        state->notices.Append(", ");
    }
    if (text) {
        state->notices.AppendQuoted(wide.Data());
    } else {
        state->notices.Append("null");
    }
    sys::Unlock(state->hookMutex);
}

void StartWatcher(HostState& state) {
    if (state.watcher) {
        return;
    }
    // Clears the 1 that an earlier StopWatcher left; otherwise the new thread would end at once.
    __atomic_store_n(&state.watcherStop, 0, __ATOMIC_SEQ_CST);
    state.watcher = sys::StartThread(WatchForMessageBoxes, &state);
}

void StopWatcher(HostState& state) {
    if (!state.watcher) {
        return;
    }
    __atomic_store_n(&state.watcherStop, 1, __ATOMIC_SEQ_CST);
    sys::JoinThread(state.watcher);
    state.watcher = nullptr;
}

}  // namespace mkhost
