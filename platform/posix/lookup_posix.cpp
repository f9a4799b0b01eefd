// Name lookup with a deadline: getaddrinfo has none, so it runs on a thread of its own that
// the caller may leave behind; whichever of the two is last frees what they share.
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "../sockets_common.h"

namespace mk {
namespace platform {

namespace {

struct Lookup {
    pthread_mutex_t mutex;
    int finished[2] = {-1, -1};  // a pipe: the thread writes one byte when done (poll() waits on the monotonic clock)
    bool done = false;
    int holders = 2;  // the caller and the thread
    std::string host;
    std::string service;
    int failure = 0;
    addrinfo* list = nullptr;
};

void Release(Lookup* lookup) {
    pthread_mutex_lock(&lookup->mutex);
    bool last = --lookup->holders == 0;
    pthread_mutex_unlock(&lookup->mutex);
    if (!last) return;
    if (lookup->list) freeaddrinfo(lookup->list);
    for (int end : lookup->finished) {
        if (end >= 0) close(end);
    }
    pthread_mutex_destroy(&lookup->mutex);
    delete lookup;
}

void Resolve(Lookup* lookup) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int failure = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &list);
    pthread_mutex_lock(&lookup->mutex);
    lookup->failure = failure;
    lookup->list = failure == 0 ? list : nullptr;
    lookup->done = true;
    pthread_mutex_unlock(&lookup->mutex);
    const char byte = 1;
    while (write(lookup->finished[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void* RunLookup(void* argument) {
    Lookup* lookup = static_cast<Lookup*>(argument);
    Resolve(lookup);
    Release(lookup);
    return nullptr;
}

// A thread left in getaddrinfo comes back into this library's code: the library must then stay
// mapped, whatever the host unloads.
void KeepLibraryLoaded() {
    static bool kept = false;
    if (kept) return;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&RunLookup), &self) && self.dli_fname) {
        kept = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }
}

bool Done(Lookup* lookup) {
    pthread_mutex_lock(&lookup->mutex);
    bool done = lookup->done;
    pthread_mutex_unlock(&lookup->mutex);
    return done;
}

// True when the lookup ended by the deadline; the caller then holds its result.
bool AwaitLookup(Lookup* lookup, long long deadline) {
    while (!Done(lookup)) {
        long long left = deadline - NowMilliseconds();
        if (left <= 0) return false;
        pollfd entry = {lookup->finished[0], POLLIN, 0};
        int wait = deadline == kNoDeadline || left > 0x7FFFFFFF ? -1 : static_cast<int>(left);
        if (poll(&entry, 1, wait) < 0 && errno != EINTR) return Done(lookup);
    }
    return true;
}

}  // namespace

Outcome LookUpHost(const char* host, uint16_t port, std::vector<SocketAddress>& found, long long deadline) {
    Lookup* lookup = new Lookup;
    pthread_mutex_init(&lookup->mutex, nullptr);
    lookup->host = host;
    lookup->service = std::to_string(port);
    pthread_t thread;
    if (pipe2(lookup->finished, O_CLOEXEC) == 0) {
        for (int& end : lookup->finished) end = AboveStandardStreams(end);
    }
    if (lookup->finished[0] >= 0 && lookup->finished[1] >= 0 &&
        pthread_create(&thread, nullptr, RunLookup, lookup) == 0) {
        pthread_detach(thread);
    } else {
        RunLookup(lookup);  // no thread to spare: the lookup takes what time it takes
    }
    if (!AwaitLookup(lookup, deadline)) {
        KeepLibraryLoaded();
        Release(lookup);
        return {IoStatus::kTimedOut, kLookupTooLong};
    }
    Outcome outcome = lookup->failure == 0 ? AddressesFound(lookup->list, found)
                                           : Outcome{IoStatus::kFailed, gai_strerror(lookup->failure)};
    Release(lookup);
    return outcome;
}

}  // namespace platform
}  // namespace mk
