// The lookups' lock, threads and waits (platform/lookups.cpp) on POSIX threads.
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>

#include <ctime>

#include "../lookups.h"
#include "../platform.h"

namespace mk {
namespace platform {

namespace {

pthread_mutex_t lookupsMutex = PTHREAD_MUTEX_INITIALIZER;
bool libraryKept = false;  // under lookupsMutex

void* Entry(void* lookup) {
    RunLookup(static_cast<Lookup*>(lookup));
    return nullptr;
}

// A thread of ours may outlive every caller, and it comes back into this library's code: the
// library stays mapped from the first one on, whatever the host unloads. Under lookupsMutex.
void KeepLibraryLoaded() {
    if (libraryKept) return;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&Entry), &self) && self.dli_fname) {
        libraryKept = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }
}

}  // namespace

void LockLookups() { pthread_mutex_lock(&lookupsMutex); }

void UnlockLookups() { pthread_mutex_unlock(&lookupsMutex); }

bool StartLookupThread(Lookup* lookup) {
    KeepLibraryLoaded();
    pthread_condattr_t clock;
    pthread_condattr_init(&clock);
    pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
    pthread_cond_init(&lookup->finished, &clock);
    pthread_condattr_destroy(&clock);
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, kLookupStack);
    pthread_attr_setdetachstate(&small, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &small, Entry, lookup) == 0;
    pthread_attr_destroy(&small);
    return started;
}

void WaitForLookup(Lookup* lookup, long long deadline) {
    if (deadline == kNoDeadline) {
        pthread_cond_wait(&lookup->finished, &lookupsMutex);
        return;
    }
    timespec until;  // NowMilliseconds' clock
    until.tv_sec = static_cast<time_t>(deadline / 1000);
    until.tv_nsec = static_cast<long>(deadline % 1000) * 1000000;
    pthread_cond_timedwait(&lookup->finished, &lookupsMutex, &until);
}

void WakeLookupWaiters(Lookup* lookup) { pthread_cond_broadcast(&lookup->finished); }

void EndLookupSignal(Lookup* lookup) { pthread_cond_destroy(&lookup->finished); }

std::string LookupFailureText(int failure) { return gai_strerror(failure); }

}  // namespace platform
}  // namespace mk
