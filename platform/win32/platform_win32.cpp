// Windows: each call is the Windows API call of the same purpose, nothing more.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>

#include <clocale>

#include "../platform.h"

namespace mk {
namespace platform {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LockStorage), "lock storage too small");
static_assert(sizeof(SOCKET) == sizeof(SocketHandle), "SOCKET width");

int SocketStartup() {
    WSADATA data;
    return WSAStartup(0x0102, &data);
}

void SocketCleanup() { WSACleanup(); }

long long NowMilliseconds() { return static_cast<long long>(GetTickCount64()); }

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace {

// Not inheritable: a program the host starts must not hold the logged-in session. Systems before
// Windows 7 SP1 refuse the flag; the handle's own flag is cleared on every system all the same.
SOCKET OpenSocket(int family) {
    SOCKET s =
        WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) s = socket(family, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}

}  // namespace

SocketHandle OpenTcpSocket() { return static_cast<SocketHandle>(OpenSocket(AF_INET)); }

namespace {

// select() on one socket for reading or writing, at most milliseconds and never past until: 1
// ready, 0 timed out (WSAETIMEDOUT), -1 failed. A failed non-blocking connect shows in the exception set.
int WaitReady(SOCKET s, bool forWriting, unsigned milliseconds, long long until, bool* failed = nullptr) {
    const long long left = until - NowMilliseconds();
    if (left <= 0) {
        WSASetLastError(WSAETIMEDOUT);
        return 0;
    }
    if (left < milliseconds) milliseconds = static_cast<unsigned>(left);
    fd_set ready;
    fd_set exceptions;
    FD_ZERO(&ready);
    FD_ZERO(&exceptions);
    FD_SET(s, &ready);
    FD_SET(s, &exceptions);
    timeval limit;
    limit.tv_sec = static_cast<long>(milliseconds / 1000);
    limit.tv_usec = static_cast<long>(milliseconds % 1000) * 1000;
    int count = select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &exceptions, &limit);
    if (count == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return 0;
    }
    if (count == SOCKET_ERROR) return -1;
    if (failed) *failed = FD_ISSET(s, &exceptions) != 0;
    return 1;
}

bool SetBlocking(SOCKET s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) != SOCKET_ERROR;
}

}  // namespace

namespace {

// connect() without blocking, then a wait of at most the connect time-out; the socket blocks again after.
bool ConnectBounded(SocketHandle s, const sockaddr* target, int targetSize, bool* timedOut, long long deadline) {
    if (timedOut) *timedOut = false;
    const SOCKET socketHandle = static_cast<SOCKET>(s);
    if (!SetBlocking(socketHandle, false)) return false;
    int error = 0;
    if (connect(socketHandle, target, targetSize) == SOCKET_ERROR) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            bool failed = false;
            int ready = WaitReady(socketHandle, true, ConnectTimeout(), deadline, &failed);
            if (ready == 0) {
                error = WSAETIMEDOUT;
                if (timedOut) *timedOut = true;
            } else if (ready < 0) {
                error = WSAGetLastError();
            } else if (failed) {
                int size = sizeof(error);
                if (getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
                    error == 0) {
                    error = WSAECONNREFUSED;
                }
            } else {
                error = 0;
            }
        }
    }
    SetBlocking(socketHandle, true);
    WSASetLastError(error);
    return error == 0;
}

}  // namespace

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port, bool* timedOut, long long deadline) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    return ConnectBounded(s, reinterpret_cast<sockaddr*>(&address), sizeof(address), timedOut, deadline);
}

int SendBytes(SocketHandle s, const void* data, int length, long long deadline) {
    // Non-blocking for the send itself: a router that stops reading gets what fits now, and the
    // next send waits for it again.
    const SOCKET socketHandle = static_cast<SOCKET>(s);
    for (;;) {
        int ready = WaitReady(socketHandle, true, SilenceTimeout(), deadline);
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        if (!SetBlocking(socketHandle, false)) return -1;
        int sent = send(socketHandle, static_cast<const char*>(data), length, 0);
        int error = WSAGetLastError();
        SetBlocking(socketHandle, true);
        if (sent != SOCKET_ERROR || error != WSAEWOULDBLOCK) {
            WSASetLastError(error);
            return sent;
        }
    }
}

int RecvBytes(SocketHandle s, void* data, int length, long long deadline) {
    const SOCKET socketHandle = static_cast<SOCKET>(s);
    int ready = WaitReady(socketHandle, false, SilenceTimeout(), deadline);
    if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
    return recv(socketHandle, static_cast<char*>(data), length, 0);
}

void CloseSocket(SocketHandle s) { closesocket(static_cast<SOCKET>(s)); }

std::string LastSocketErrorText() {
    const DWORD error = static_cast<DWORD>(WSAGetLastError());
    char text[512];
    DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof(text), nullptr);
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == ' ')) --size;
    if (size == 0) return "Windows Sockets error " + std::to_string(error);
    return std::string(text, size);
}

SocketHandle OpenTcpSocketFor(const SocketAddress& address) {
    int family = reinterpret_cast<const sockaddr*>(address.bytes)->sa_family;
    SOCKET s = OpenSocket(family);
    // TLS sends its last handshake record and the first request back to back: without this the
    // request waits for the router's delayed acknowledgement.
    BOOL one = TRUE;
    if (s != INVALID_SOCKET) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    return static_cast<SocketHandle>(s);
}

bool ConnectAddress(SocketHandle s, const SocketAddress& address, bool* timedOut, long long deadline) {
    return ConnectBounded(s, reinterpret_cast<const sockaddr*>(address.bytes), static_cast<int>(address.length),
                          timedOut, deadline);
}

std::string AddressText(const SocketAddress& address) {
    char text[NI_MAXHOST] = "";
    getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes), static_cast<int>(address.length), text, sizeof(text),
                nullptr, 0, NI_NUMERICHOST);
    return text;
}

void LockInit(LockStorage* lock) { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockEnter(LockStorage* lock) { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
bool LockTryEnter(LockStorage* lock) {
    return TryEnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)) != 0;
}
void LockLeave(LockStorage* lock) { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockDelete(LockStorage* lock) { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }

bool ComInitialize() {
    HRESULT result = CoInitialize(nullptr);
    return result == S_OK || result == S_FALSE;  // RPC_E_CHANGED_MODE: the host's apartment, not ours
}
void ComUninitialize() { CoUninitialize(); }

void RealWait(unsigned milliseconds) { Sleep(milliseconds); }

namespace {

// False only when the process's window station says it is not visible; unknown counts as visible.
bool OnVisibleWindowStation() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    if (!station || !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof(flags), &needed)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

void RealErrorNotice(const char* text) {
    if (OnVisibleWindowStation()) {
        MessageBoxA(nullptr, text, "Error", MB_ICONERROR);
    } else {
        WriteErrorNotice(text);  // nobody could see or close a box there
    }
}

uint32_t CurrentVolumeSerial() {
    char volumeName[100];
    char fileSystemName[100];
    DWORD serial = 0;
    if (!GetVolumeInformationA(nullptr, volumeName, sizeof(volumeName), &serial, nullptr, nullptr, fileSystemName,
                               sizeof(fileSystemName))) {
        return 0;
    }
    return serial;
}

void SetRuntimeLocale(const WCHAR_T* name) { _wsetlocale(LC_ALL, name); }

int AnsiToWide(const char* source, WCHAR_T* target, int targetUnits) {
    return MultiByteToWideChar(CP_ACP, 0, source, -1, target, targetUnits);
}

int WideToAnsi(const WCHAR_T* source, char* target, int targetBytes) {
    return WideCharToMultiByte(CP_ACP, 0, source, -1, target, targetBytes, nullptr, nullptr);
}

#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x80
#endif

// Under the UTF-8 code page (which takes neither WC_NO_BEST_FIT_CHARS nor the used-default
// flag) only an unpaired surrogate has no form, and the conversion then fails.
int WideToAnsiExact(const WCHAR_T* source, char* target, int targetBytes, bool* lost) {
    int written;
    if (GetACP() == CP_UTF8) {
        written = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, source, -1, target, targetBytes, nullptr, nullptr);
        *lost = written <= 0;
    } else {
        BOOL usedDefault = FALSE;
        written =
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, -1, target, targetBytes, nullptr, &usedDefault);
        *lost = written <= 0 || usedDefault;
    }
    return written;
}

unsigned AnsiCodePage() { return GetACP(); }

}  // namespace platform
}  // namespace mk
