// Name lookup with a deadline: getaddrinfo has none, so it runs on a thread of its own that
// the caller may leave behind; whichever of the two is last frees what they share.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "../sockets_common.h"

namespace mk {
namespace platform {

namespace {

struct Lookup {
    HANDLE finished = nullptr;  // manual-reset event
    LONG holders = 2;  // the caller and the thread
    std::string host;
    std::string service;
    int failure = 0;
    addrinfo* list = nullptr;
};

void Release(Lookup* lookup) {
    if (InterlockedDecrement(&lookup->holders) != 0) return;
    if (lookup->list) freeaddrinfo(lookup->list);
    CloseHandle(lookup->finished);
    delete lookup;
}

DWORD WINAPI RunLookup(void* argument) {
    Lookup* lookup = static_cast<Lookup*>(argument);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    lookup->failure = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &list);
    lookup->list = lookup->failure == 0 ? list : nullptr;
    SetEvent(lookup->finished);
    Release(lookup);
    return 0;
}

// A thread left in getaddrinfo comes back into this DLL's code: the DLL must then stay loaded,
// whatever the host frees.
void KeepLibraryLoaded() {
    static bool kept = false;
    if (kept) return;
    HMODULE self = nullptr;
    kept = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&RunLookup), &self) != 0;
}

}  // namespace

Outcome LookUpHost(const char* host, uint16_t port, std::vector<SocketAddress>& found, long long deadline) {
    Lookup* lookup = new Lookup;
    lookup->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    lookup->host = host;
    lookup->service = std::to_string(port);
    HANDLE thread = lookup->finished ? CreateThread(nullptr, 0, RunLookup, lookup, 0, nullptr) : nullptr;
    if (thread) {
        CloseHandle(thread);
    } else {
        RunLookup(lookup);  // no thread to spare: the lookup takes what time it takes
    }
    bool done = !lookup->finished;
    while (!done) {
        long long left = deadline - NowMilliseconds();
        if (left <= 0) break;
        DWORD wait = deadline == kNoDeadline || left > 0x7FFFFFFF ? INFINITE : static_cast<DWORD>(left);
        done = WaitForSingleObject(lookup->finished, wait) == WAIT_OBJECT_0;
        if (!done && wait == INFINITE) break;
    }
    if (!done) {
        KeepLibraryLoaded();
        Release(lookup);
        return {IoStatus::kTimedOut, kLookupTooLong};
    }
    Outcome outcome = lookup->failure == 0
                          ? AddressesFound(lookup->list, found)
                          : Outcome{IoStatus::kFailed, "name lookup failed, error " + std::to_string(lookup->failure)};
    Release(lookup);
    return outcome;
}

}  // namespace platform
}  // namespace mk
