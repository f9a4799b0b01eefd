// Name lookup with a deadline: getaddrinfo has none, so it runs on a thread of its own that
// the callers may leave behind. Such threads are bounded: one lookup a name at a time (a later
// caller for the same name waits on it), a few names at once, a small stack each.
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <ctime>

#include "../sockets_common.h"

namespace mk {
namespace platform {

namespace {

struct Lookup {
    std::string host;
    pthread_cond_t finished;  // on the monotonic clock, under registryMutex
    bool done = false;
    int failure = 0;
    addrinfo* list = nullptr;
    int holders = 1;  // the thread, and each caller waiting on it
};

// Every lookup still going, at most one a name; guarded by registryMutex.
pthread_mutex_t registryMutex = PTHREAD_MUTEX_INITIALIZER;
Lookup* running[kMostLookups] = {};
bool libraryKept = false;

bool LetGo(Lookup* lookup) { return --lookup->holders == 0; }  // under registryMutex; true: free it after

void Free(Lookup* lookup) {
    if (lookup->list) freeaddrinfo(lookup->list);
    pthread_cond_destroy(&lookup->finished);
    delete lookup;
}

void* RunLookup(void* argument) {
    Lookup* lookup = static_cast<Lookup*>(argument);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int failure = getaddrinfo(lookup->host.c_str(), nullptr, &hints, &list);
    pthread_mutex_lock(&registryMutex);
    lookup->failure = failure;
    lookup->list = failure == 0 ? list : nullptr;
    lookup->done = true;
    for (Lookup*& slot : running) {
        if (slot == lookup) slot = nullptr;  // the next caller for the name looks it up afresh
    }
    pthread_cond_broadcast(&lookup->finished);
    bool last = LetGo(lookup);
    pthread_mutex_unlock(&registryMutex);
    if (last) Free(lookup);
    return nullptr;
}

// A thread of ours may outlive every caller, and it comes back into this library's code: the
// library stays mapped from the first one on, whatever the host unloads. Under registryMutex.
void KeepLibraryLoaded() {
    if (libraryKept) return;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&RunLookup), &self) && self.dli_fname) {
        libraryKept = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }
}

// A new lookup of host on a thread of its own, in running; null and why when none can start.
// Under registryMutex.
Lookup* StartLookup(const char* host, std::string& why) {
    Lookup** free = nullptr;
    for (Lookup*& slot : running) {
        if (!slot) free = &slot;
    }
    if (!free) {
        why = kTooManyLookups;
        return nullptr;
    }
    KeepLibraryLoaded();
    Lookup* lookup = new Lookup;
    lookup->host = host;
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
    const int started = pthread_create(&thread, &small, RunLookup, lookup);
    pthread_attr_destroy(&small);
    if (started != 0) {
        Free(lookup);
        why = kNoLookupThread;
        return nullptr;
    }
    *free = lookup;
    return lookup;
}

// Waits under registryMutex until the lookup is done or the deadline passes.
void AwaitLookup(Lookup* lookup, long long deadline) {
    while (!lookup->done) {
        if (deadline == kNoDeadline) {
            pthread_cond_wait(&lookup->finished, &registryMutex);
            continue;
        }
        if (NowMilliseconds() >= deadline) return;
        timespec until;
        until.tv_sec = static_cast<time_t>(deadline / 1000);
        until.tv_nsec = static_cast<long>(deadline % 1000) * 1000000;
        pthread_cond_timedwait(&lookup->finished, &registryMutex, &until);
    }
}

}  // namespace

Outcome LookUpHost(const char* host, uint16_t port, std::vector<SocketAddress>& found, long long deadline) {
    pthread_mutex_lock(&registryMutex);
    Lookup* lookup = nullptr;
    for (Lookup* slot : running) {
        if (slot && slot->host == host) lookup = slot;
    }
    if (!lookup) {
        std::string why;
        lookup = StartLookup(host, why);
        if (!lookup) {
            pthread_mutex_unlock(&registryMutex);
            return {IoStatus::kFailed, why};
        }
    }
    ++lookup->holders;
    AwaitLookup(lookup, deadline);
    Outcome outcome = {IoStatus::kTimedOut, kLookupTooLong};
    if (lookup->done) {
        outcome = lookup->failure == 0 ? AddressesFound(lookup->list, port, found)
                                       : Outcome{IoStatus::kFailed, gai_strerror(lookup->failure)};
    }
    bool last = LetGo(lookup);
    pthread_mutex_unlock(&registryMutex);
    if (last) Free(lookup);
    return outcome;
}

}  // namespace platform
}  // namespace mk
