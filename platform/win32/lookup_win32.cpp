// The lookups' lock, threads and waits (platform/lookups.cpp) on Windows: a slim reader/writer
// lock, condition variables, threads that hold the DLL while they run.
#include <winsock2.h>
#include <windows.h>

#include "../lookups.h"
#include "../platform.h"

namespace mk {
namespace platform {

namespace {

SRWLOCK lookupsLock = SRWLOCK_INIT;

// The thread lets go of its hold on this DLL as it ends: a host that frees the library while a
// lookup is left behind unloads it only when that lookup is over.
DWORD WINAPI Entry(void* argument) {
    Lookup* lookup = static_cast<Lookup*>(argument);
    HMODULE library = lookup->library;  // the lookup may be freed by the time RunLookup returns
    RunLookup(lookup);
    FreeLibraryAndExitThread(library, 0);
    return 0;
}

}  // namespace

void LockLookups() { AcquireSRWLockExclusive(&lookupsLock); }

void UnlockLookups() { ReleaseSRWLockExclusive(&lookupsLock); }

bool StartLookupThread(Lookup* lookup) {
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Entry),
                            &lookup->library)) {
        return false;
    }
    HANDLE thread = CreateThread(nullptr, kLookupStack, Entry, lookup, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        FreeLibrary(lookup->library);
        return false;
    }
    CloseHandle(thread);
    return true;
}

void WaitForLookup(Lookup* lookup, long long deadline) {
    const long long left = deadline - NowMilliseconds();
    const DWORD wait =
        deadline == kNoDeadline || left > 0x7FFFFFFF ? INFINITE : static_cast<DWORD>(left > 0 ? left : 0);
    SleepConditionVariableSRW(&lookup->finished, &lookupsLock, wait, 0);
}

void WakeLookupWaiters(Lookup* lookup) { WakeAllConditionVariable(&lookup->finished); }

void EndLookupSignal(Lookup*) {}  // a condition variable needs no undoing

std::string LookupFailureText(int failure) { return "name lookup failed, error " + std::to_string(failure); }

}  // namespace platform
}  // namespace mk
