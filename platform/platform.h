// The platform calls the system makes, and nothing else. Windows builds map them straight
// onto the Windows API (win32/); other builds get our own equivalents (posix/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../include/types.h"

namespace mk {
namespace platform {

// ---- The monotonic clock, in milliseconds, and deadlines on it.
long long NowMilliseconds();
const long long kNoDeadline = 0x7FFFFFFFFFFFFFFFLL;  // a deadline never reached

// ---- Sockets: blocking TCP over IPv4 or IPv6, never inherited by a program the host starts,
// never descriptor 0, 1 or 2, each write sent at once (TCP_NODELAY). Connecting is bounded by
// the connect time-out, every send and receive by the silence time-out for the socket to be
// ready; a deadline given ends each wait by then at the latest, and one already passed still
// looks once, without waiting: what the socket holds is taken, and only a socket with nothing to
// give is timed out. Names are looked up by LookUpHost alone.
typedef uintptr_t SocketHandle;
const SocketHandle kInvalidSocket = ~static_cast<SocketHandle>(0);
const unsigned kDefaultConnectTimeoutMs = 10000;
const unsigned kDefaultSilenceTimeoutMs = 30000;

// How a socket or TLS call ended.
enum class IoStatus {
    kDone,
    kClosed,  // the peer closed (a receive)
    kTimedOut,  // not ready within the time-out or by the deadline
    kFailed,
};
// A send or receive: the bytes moved when kDone, none otherwise.
struct IoResult {
    size_t bytes;
    IoStatus status;
};
// A start-up, a connect or a name lookup: kDone, kTimedOut or kFailed, and then why ("Connection refused").
struct Outcome {
    IoStatus status;
    std::string reason;
};
// An IPv4 or IPv6 address and port, as connect() takes it.
struct SocketAddress {
    alignas(8) unsigned char bytes[128];  // a sockaddr_in or sockaddr_in6
    unsigned length;
};

Outcome SocketStartup();  // WSAStartup(2.1): kDone, or kFailed and why (then nothing to undo)
void SocketCleanup();  // WSACleanup, once for each startup that succeeded
SocketAddress IPv4Address(uint32_t addressNetworkOrder, uint16_t port);
SocketHandle OpenTcpSocketFor(const SocketAddress& address);  // of its family, or kInvalidSocket
// connect(), given up after the connect time-out or at the deadline; the socket is left blocking.
Outcome ConnectAddress(SocketHandle s, const SocketAddress& address, long long deadline = kNoDeadline);
std::string AddressText(const SocketAddress& address);  // "192.0.2.7" or "2001:db8::7"
IoResult SendBytes(SocketHandle s, const void* data, size_t length, long long deadline = kNoDeadline);  // send()
IoResult RecvBytes(SocketHandle s, void* data, size_t capacity, long long deadline = kNoDeadline);  // recv()
void CloseSocket(SocketHandle s);  // closesocket
// The text of the last socket error of this thread: FormatMessageA of WSAGetLastError(), or strerror(errno).
std::string LastSocketErrorText();
// Tests shorten the time-outs; 0 restores a default. Both are process-wide.
void SetSocketTimeouts(unsigned connectMilliseconds, unsigned silenceMilliseconds);
unsigned ConnectTimeout();  // milliseconds
unsigned SilenceTimeout();  // milliseconds
unsigned InitTimeout();  // milliseconds, twice the silence time-out: a whole Init, its name lookup included

// ---- Name lookup.
// getaddrinfo(host, TCP): every address in the system's order into found, or none and why. A
// lookup still going at the deadline is left to finish on a thread of its own (kTimedOut); a
// later call for the same name waits on that one. kFailed at once when no thread can be had
// (too many names still being looked up, or the system refused one).
Outcome LookUpHost(const char* host, uint16_t port, std::vector<SocketAddress>& found,
                   long long deadline = kNoDeadline);

// ---- TLS client over a connected socket; its bytes go through SendBytes and RecvBytes, with
// the deadline of the call that moves them.
struct TlsSession;
const int kSha256Size = 32;
// How a handshake failed; the caller words it (routerapi/tls_handshake.cpp), detail as noted.
enum class TlsFailure {
    kTimedOut,  // a wait for the router ran out
    kConnectionFailed,  // a send or receive failed; detail: the socket's error text, or none
    kClosed,  // the server closed the connection; detail: the library's reason, or none
    kNotTls,  // the server's first bytes open no TLS record
    kNoCertificate,
    kRefused,  // the chain or the name check refused the certificate; detail: why
    kOther,  // detail: the whole reason
};
struct TlsHandshakeResult {
    TlsSession* session = nullptr;  // null when the handshake failed: failure and detail say how
    TlsFailure failure = TlsFailure::kOther;
    std::string detail;
    uint8_t fingerprint[kSha256Size] = {};  // the certificate's SHA-256
    std::string protocol;  // "TLSv1.3"
};
// systemTrust: the chain must lead to a root the system trusts and the certificate must name
// host; otherwise nothing is checked here (the caller compares the fingerprint). Anonymous key
// exchange is never offered.
TlsHandshakeResult TlsHandshake(SocketHandle s, const char* host, bool systemTrust, long long deadline = kNoDeadline);
IoResult TlsSend(TlsSession* session, const void* data, size_t length, long long deadline = kNoDeadline);
IoResult TlsReceive(TlsSession* session, void* data, size_t capacity, long long deadline = kNoDeadline);
// says close_notify when it still can (by the deadline), frees; the socket stays open
void TlsEnd(TlsSession* session, long long deadline = kNoDeadline);
void TlsAbandon(TlsSession* session);  // frees without close_notify (a refused certificate)

// ---- Re-entrant lock (a critical section on Windows). Storage is ours, layout the platform's.
struct LockStorage {
    alignas(8) unsigned char bytes[64];
};
void LockInit(LockStorage* lock);
void LockEnter(LockStorage* lock);
void LockLeave(LockStorage* lock);
void LockDelete(LockStorage* lock);

// ---- COM for the calling thread (nothing outside Windows).
bool ComInitialize();  // CoInitialize: true when it answered S_OK or S_FALSE, so it must be undone
void ComUninitialize();

// ---- Waits and notices go through replaceable hooks, so tests need not sleep or click.
typedef void (*WaitFunction)(unsigned milliseconds);
typedef void (*NoticeFunction)(const char* text);  // caption is always "Error"

void Wait(unsigned milliseconds);  // Sleep(), or the installed hook
// MessageBoxA(no owner, text, "Error", MB_ICONERROR), or the hook. On a window station nobody
// sees (a service's), and outside Windows, the text goes to standard error instead.
void ShowErrorNotice(const char* text);
WaitFunction SetWaitHook(WaitFunction hook);  // null restores the real wait; returns the previous hook
NoticeFunction SetNoticeHook(NoticeFunction hook);  // null restores the real notice
void RealWait(unsigned milliseconds);
void RealErrorNotice(const char* text);
void WriteErrorNotice(const char* text);  // "Error: text" and a newline on standard error (WriteBounded)

// ---- Trace output: standard output (or a test's file), which may be a pipe whose reader has
// gone or that nobody reads. Writes bytes behind what the stream's own buffer holds, waiting at
// most waitMilliseconds in all for it to take them (*waited: how long it did), and answers how
// many went out. Raises no SIGPIPE in the host, whose signal mask and disposition stay as they
// were. Windows: a pipe or a console is written by a thread of its own, and what it was handed
// counts as gone out (platform/output_await.h: each call waits for it before returning).
size_t WriteOutput(std::FILE* stream, const char* bytes, size_t length, unsigned waitMilliseconds, unsigned* waited);
// The stream is the null device: what goes to it can never be read back (Windows: also no
// handle, an invalid one, a directory, or one of our own sockets; WriteOutput takes all then).
bool OutputDiscards(std::FILE* stream);
// The output on this descriptor holds nothing its reader has not taken yet: a pipe or FIFO
// empty, a socket with nothing unread, a terminal with nothing queued that takes text; a file,
// a closed descriptor and what cannot tell answer true (Windows: nothing handed to the writer
// thread for it is left to write).
bool OutputDrained(int descriptor);
// WriteOutput within the bound all of our output shares, the trace on standard output and the
// lines on standard error alike: their writers wait, all told, at most the silence time-out for
// the outputs to take text. Once an output dropped text, every write takes only what its output
// takes at once, until each output that dropped has been read to its end (OutputDrained) and
// the whole bound is there again. Answers how many bytes went out.
size_t WriteBounded(std::FILE* stream, const char* bytes, size_t length);

// ---- Serial number of the volume holding the current directory (0 when it can't be read).
uint32_t CurrentVolumeSerial();

// ---- The library's own C runtime's locale for all categories (_wsetlocale(LC_ALL, name)).
// Outside Windows the C runtime is the host process's, whose locale is not ours to change:
// nothing is done there.
void SetRuntimeLocale(const WCHAR_T* name);

// ---- The system's ANSI code page, both ways. Both take a zero-terminated source and count
// the terminator, exactly as MultiByteToWideChar / WideCharToMultiByte with CP_ACP, flags 0
// and length -1 do: with a zero capacity they answer the size needed, otherwise the units
// (bytes) written, 0 on failure. Characters the code page lacks become the platform's default.
int AnsiToWide(const char* source, WCHAR_T* target, int targetUnits);
int WideToAnsi(const WCHAR_T* source, char* target, int targetBytes);
// WideToAnsi that also tells whether the text came through unchanged: *lost is set when some
// character has no exact form in the code page (no default character, no look-alike: Windows
// WC_NO_BEST_FIT_CHARS with its used-default flag) or the conversion failed.
int WideToAnsiExact(const WCHAR_T* source, char* target, int targetBytes, bool* lost);
unsigned AnsiCodePage();  // 1251, 1252, ... (what the conversions above use)

}  // namespace platform
}  // namespace mk
