// Windows Sockets, each wait bounded by select(); the waits' loops are ../sockets.cpp.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

#include "../sockets_common.h"
#include "own_sockets.h"

namespace mk {
namespace platform {

static_assert(sizeof(SOCKET) == sizeof(SocketHandle), "SOCKET width");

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
    if (s != INVALID_SOCKET) {
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        SocketOpened(static_cast<uintptr_t>(s));
    }
    return s;
}

// The system's text for a Windows Sockets error, its line end cut off.
std::string ErrorText(DWORD error) {
    char text[512];
    DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof(text), nullptr);
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == ' ')) --size;
    if (size == 0) return "Windows Sockets error " + std::to_string(error);
    return std::string(text, size);
}

// send() and recv() take an int.
int Clamped(size_t length) { return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length); }

bool SetBlocking(SOCKET s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) != SOCKET_ERROR;
}

// Bytes one socket surely holds: what FIONREAD last saw there less what receives took since.
// Only TryReceive takes bytes, so it stays at most what is there; CloseSocket forgets it.
std::mutex waitingLock;
SOCKET waitingSocket = INVALID_SOCKET;
u_long waitingBytes = 0;

bool BytesWaiting(SOCKET s) {
    {
        std::lock_guard<std::mutex> lock(waitingLock);
        if (waitingSocket == s && waitingBytes > 0) return true;
    }
    u_long waiting = 0;
    if (ioctlsocket(s, FIONREAD, &waiting) != 0 || waiting == 0) return false;
    std::lock_guard<std::mutex> lock(waitingLock);
    waitingSocket = s;
    waitingBytes = waiting;
    return true;
}

void BytesTaken(SOCKET s, int got) {
    std::lock_guard<std::mutex> lock(waitingLock);
    if (waitingSocket != s) return;
    waitingBytes = got > 0 && static_cast<u_long>(got) < waitingBytes ? waitingBytes - static_cast<u_long>(got) : 0;
}

void Forget(SOCKET s) {
    std::lock_guard<std::mutex> lock(waitingLock);
    if (waitingSocket == s) {
        waitingSocket = INVALID_SOCKET;
        waitingBytes = 0;
    }
}

}  // namespace

Outcome SocketStartup() {
    WSADATA data;
    const int error = WSAStartup(0x0102, &data);
    if (error == 0) return {IoStatus::kDone, ""};
    return {IoStatus::kFailed, ErrorText(static_cast<DWORD>(error))};
}

void SocketCleanup() { WSACleanup(); }

// A failed non-blocking connect shows in the exception set. Bytes already waiting make the socket
// ready without a wait: under Wine each select() is a round trip to its server, FIONREAD one.
Readiness PollSocket(SocketHandle handle, bool forWriting, unsigned milliseconds) {
    const SOCKET s = static_cast<SOCKET>(handle);
    if (!forWriting && BytesWaiting(s)) return Readiness::kReady;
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
    if (count == 0) return Readiness::kNotReady;
    if (count == SOCKET_ERROR) return Readiness::kFailed;
    return FD_ISSET(s, &exceptions) ? Readiness::kReadyFailed : Readiness::kReady;
}

void SetTimedOutError() { WSASetLastError(WSAETIMEDOUT); }

IoStatus ConnectBounded(SocketHandle s, const void* target, unsigned targetSize, long long deadline) {
    const SOCKET socketHandle = static_cast<SOCKET>(s);
    if (!SetBlocking(socketHandle, false)) return IoStatus::kFailed;
    int error = 0;
    bool timedOut = false;
    if (connect(socketHandle, static_cast<const sockaddr*>(target), static_cast<int>(targetSize)) == SOCKET_ERROR) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            Readiness ready = WaitReady(s, true, ConnectTimeout(), deadline);
            if (ready == Readiness::kNotReady) {
                error = WSAETIMEDOUT;
                timedOut = true;
            } else if (ready == Readiness::kFailed) {
                error = WSAGetLastError();
            } else if (ready == Readiness::kReadyFailed) {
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
    if (error == 0) return IoStatus::kDone;
    return timedOut ? IoStatus::kTimedOut : IoStatus::kFailed;
}

// Non-blocking for the send itself; the socket blocks again after.
IoResult TrySend(SocketHandle s, const void* data, size_t length) {
    const SOCKET socketHandle = static_cast<SOCKET>(s);
    if (!SetBlocking(socketHandle, false)) return {0, IoStatus::kFailed};
    int sent = send(socketHandle, static_cast<const char*>(data), Clamped(length), 0);
    int error = WSAGetLastError();
    SetBlocking(socketHandle, true);
    WSASetLastError(error);
    if (sent != SOCKET_ERROR) return {static_cast<size_t>(sent), IoStatus::kDone};
    return {0, error == WSAEWOULDBLOCK ? IoStatus::kTimedOut : IoStatus::kFailed};
}

// PollSocket said ready: the blocking recv takes what is there.
IoResult TryReceive(SocketHandle s, void* data, size_t capacity) {
    const int got = recv(static_cast<SOCKET>(s), static_cast<char*>(data), Clamped(capacity), 0);
    const int error = WSAGetLastError();
    BytesTaken(static_cast<SOCKET>(s), got);
    WSASetLastError(error);
    if (got == SOCKET_ERROR) return {0, IoStatus::kFailed};
    return {static_cast<size_t>(got), got == 0 ? IoStatus::kClosed : IoStatus::kDone};
}

void CloseSocket(SocketHandle s) {
    Forget(static_cast<SOCKET>(s));
    closesocket(static_cast<SOCKET>(s));
    SocketClosed(static_cast<uintptr_t>(s));
}

std::string LastSocketErrorText() { return ErrorText(static_cast<DWORD>(WSAGetLastError())); }

SocketHandle OpenTcpSocketFor(const SocketAddress& address) {
    int family = reinterpret_cast<const sockaddr*>(address.bytes)->sa_family;
    SOCKET s = OpenSocket(family);
    // Writes go out at once: over TLS the last handshake record and the first request go back to
    // back, and the request would wait for the router's delayed acknowledgement.
    BOOL one = TRUE;
    if (s != INVALID_SOCKET) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    return static_cast<SocketHandle>(s);
}

std::string AddressText(const SocketAddress& address) {
    char text[NI_MAXHOST] = "";
    getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes), static_cast<int>(address.length), text, sizeof(text),
                nullptr, 0, NI_NUMERICHOST);
    return text;
}

}  // namespace platform
}  // namespace mk
