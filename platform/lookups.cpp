// Name lookup with a deadline: getaddrinfo has none, so it runs on a thread of its own that the
// callers may leave behind. Such threads are bounded: one lookup a name at a time (a later caller
// for the same name waits on it), a few names at once, a small stack each.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "lookups.h"
#include "sockets_common.h"

namespace mk {
namespace platform {

namespace {

Lookup* running[kMostLookups] = {};  // every lookup still going, at most one a name; under the lock

bool LetGo(Lookup* lookup) { return --lookup->holders == 0; }  // under the lock; true: free it after

void Free(Lookup* lookup) {
    if (lookup->list) freeaddrinfo(lookup->list);
    EndLookupSignal(lookup);
    delete lookup;
}

// A new lookup of host on a thread of its own, in running; null and why when none can start.
// Under the lock.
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
    if (!StartLookupThread(lookup)) {
        Free(lookup);
        why = kNoLookupThread;
        return nullptr;
    }
    *free = lookup;
    return lookup;
}

}  // namespace

void RunLookup(Lookup* lookup) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int failure = getaddrinfo(lookup->host.c_str(), nullptr, &hints, &list);
    LockLookups();
    lookup->failure = failure;
    lookup->list = failure == 0 ? list : nullptr;
    lookup->done = true;
    for (Lookup*& slot : running) {
        if (slot == lookup) slot = nullptr;  // the next caller for the name looks it up afresh
    }
    WakeLookupWaiters(lookup);
    bool last = LetGo(lookup);
    UnlockLookups();
    if (last) Free(lookup);
}

Outcome LookUpHost(const char* host, uint16_t port, std::vector<SocketAddress>& found, long long deadline) {
    LockLookups();
    Lookup* lookup = nullptr;
    for (Lookup* slot : running) {
        if (slot && slot->host == host) lookup = slot;
    }
    if (!lookup) {
        std::string why;
        lookup = StartLookup(host, why);
        if (!lookup) {
            UnlockLookups();
            return {IoStatus::kFailed, why};
        }
    }
    ++lookup->holders;
    while (!lookup->done && NowMilliseconds() < deadline) WaitForLookup(lookup, deadline);
    Outcome outcome = {IoStatus::kTimedOut, kLookupTooLong};
    if (lookup->done) {
        outcome = lookup->failure == 0 ? AddressesFound(lookup->list, port, found)
                                       : Outcome{IoStatus::kFailed, LookupFailureText(lookup->failure)};
    }
    bool last = LetGo(lookup);
    UnlockLookups();
    if (last) Free(lookup);
    return outcome;
}

}  // namespace platform
}  // namespace mk
