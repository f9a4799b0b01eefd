// Name lookups on threads of their own (lookups.cpp), what they share with each platform's
// threads and waits (posix/lookup_posix.cpp, win32/lookup_win32.cpp). Inside platform/ only.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <string>

struct addrinfo;  // getaddrinfo's list, of the system's headers

namespace mk {
namespace platform {

// One name's lookup, shared by its thread and every caller waiting on it; guarded by the
// lookups' lock, freed by whichever of them lets go last.
struct Lookup {
    std::string host;
    bool done = false;
    int failure = 0;
    addrinfo* list = nullptr;
    int holders = 1;  // the thread, and each caller waiting on it
#ifdef _WIN32
    CONDITION_VARIABLE finished = CONDITION_VARIABLE_INIT;
    HMODULE library = nullptr;  // the thread's own hold on this DLL
#else
    pthread_cond_t finished;  // on the monotonic clock
#endif
};

// Names looked up at once, those left behind by their callers included: each holds a thread
// until the system's lookup ends, however long it takes.
const int kMostLookups = 16;
const unsigned kLookupStack = 256 * 1024;  // a lookup thread's stack (the system's resolver needs far less)

// The platform's half.
void LockLookups();
void UnlockLookups();
// Under the lock: a thread of a small stack that calls RunLookup(lookup); false when the system
// gives none (then nothing is left to undo).
bool StartLookupThread(Lookup* lookup);
// Under the lock, which it lets go while it waits: one wait for a wake, at most until the
// deadline (kNoDeadline: none); it may end sooner.
void WaitForLookup(Lookup* lookup, long long deadline);
void WakeLookupWaiters(Lookup* lookup);  // under the lock
void EndLookupSignal(Lookup* lookup);  // before it is freed
std::string LookupFailureText(int failure);  // getaddrinfo's failure, in words

// The shared half: getaddrinfo, then the result handed to every caller waiting.
void RunLookup(Lookup* lookup);

}  // namespace platform
}  // namespace mk
