// Name lookup with a deadline: getaddrinfo has none, so it runs on a thread of its own that
// the callers may leave behind. Such threads are bounded: one lookup a name at a time (a later
// caller for the same name waits on it), a few names at once, a small stack each.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "../sockets_common.h"

namespace mk {
namespace platform {

namespace {

struct Lookup {
    std::string host;
    CONDITION_VARIABLE finished = CONDITION_VARIABLE_INIT;  // under registryLock
    bool done = false;
    int failure = 0;
    addrinfo* list = nullptr;
    int holders = 1;  // the thread, and each caller waiting on it
    HMODULE library = nullptr;  // the thread's own hold on this DLL
};

// Every lookup still going, at most one a name; guarded by registryLock.
SRWLOCK registryLock = SRWLOCK_INIT;
Lookup* running[kMostLookups] = {};

bool LetGo(Lookup* lookup) { return --lookup->holders == 0; }  // under registryLock

void Free(Lookup* lookup) {
    if (lookup->list) freeaddrinfo(lookup->list);
    delete lookup;
}

// The thread holds this DLL loaded while it runs, and lets go as it ends: a host that frees the
// library while a lookup is left behind unloads it only when that lookup is over.
DWORD WINAPI RunLookup(void* argument) {
    Lookup* lookup = static_cast<Lookup*>(argument);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int failure = getaddrinfo(lookup->host.c_str(), nullptr, &hints, &list);
    HMODULE library = lookup->library;
    AcquireSRWLockExclusive(&registryLock);
    lookup->failure = failure;
    lookup->list = failure == 0 ? list : nullptr;
    lookup->done = true;
    for (Lookup*& slot : running) {
        if (slot == lookup) slot = nullptr;  // the next caller for the name looks it up afresh
    }
    WakeAllConditionVariable(&lookup->finished);
    bool last = LetGo(lookup);
    ReleaseSRWLockExclusive(&registryLock);
    if (last) Free(lookup);
    FreeLibraryAndExitThread(library, 0);
    return 0;
}

// A new lookup of host on a thread of its own, in running; null and why when none can start.
// Under registryLock.
Lookup* StartLookup(const char* host, std::string& why) {
    Lookup** free = nullptr;
    for (Lookup*& slot : running) {
        if (!slot) free = &slot;
    }
    if (!free) {
        why = kTooManyLookups;
        return nullptr;
    }
    Lookup* lookup = new Lookup;
    lookup->host = host;
    HANDLE thread = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunLookup),
                           &lookup->library)) {
        thread = CreateThread(nullptr, kLookupStack, RunLookup, lookup, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!thread) FreeLibrary(lookup->library);
    }
    if (!thread) {
        Free(lookup);
        why = kNoLookupThread;
        return nullptr;
    }
    CloseHandle(thread);
    *free = lookup;
    return lookup;
}

// Waits under registryLock until the lookup is done or the deadline passes.
void AwaitLookup(Lookup* lookup, long long deadline) {
    while (!lookup->done) {
        long long left = deadline - NowMilliseconds();
        if (left <= 0) return;
        DWORD wait = deadline == kNoDeadline || left > 0x7FFFFFFF ? INFINITE : static_cast<DWORD>(left);
        SleepConditionVariableSRW(&lookup->finished, &registryLock, wait, 0);
    }
}

}  // namespace

Outcome LookUpHost(const char* host, uint16_t port, std::vector<SocketAddress>& found, long long deadline) {
    AcquireSRWLockExclusive(&registryLock);
    Lookup* lookup = nullptr;
    for (Lookup* slot : running) {
        if (slot && slot->host == host) lookup = slot;
    }
    if (!lookup) {
        std::string why;
        lookup = StartLookup(host, why);
        if (!lookup) {
            ReleaseSRWLockExclusive(&registryLock);
            return {IoStatus::kFailed, why};
        }
    }
    ++lookup->holders;
    AwaitLookup(lookup, deadline);
    Outcome outcome = {IoStatus::kTimedOut, kLookupTooLong};
    if (lookup->done) {
        outcome = lookup->failure == 0
                      ? AddressesFound(lookup->list, port, found)
                      : Outcome{IoStatus::kFailed, "name lookup failed, error " + std::to_string(lookup->failure)};
    }
    bool last = LetGo(lookup);
    ReleaseSRWLockExclusive(&registryLock);
    if (last) Free(lookup);
    return outcome;
}

}  // namespace platform
}  // namespace mk
