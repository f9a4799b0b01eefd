// Windows: each call is the Windows API call of the same purpose, nothing more.
#include <winsock2.h>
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

SocketHandle OpenTcpSocket() { return static_cast<SocketHandle>(socket(AF_INET, SOCK_STREAM, 0)); }

uint32_t ParseIPv4(const char* text) { return inet_addr(text); }

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    return connect(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != SOCKET_ERROR;
}

int SendBytes(SocketHandle s, const void* data, int length) {
    return send(static_cast<SOCKET>(s), static_cast<const char*>(data), length, 0);
}

int RecvBytes(SocketHandle s, void* data, int length) {
    return recv(static_cast<SOCKET>(s), static_cast<char*>(data), length, 0);
}

void CloseSocket(SocketHandle s) { closesocket(static_cast<SOCKET>(s)); }

void LockInit(LockStorage* lock) { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockEnter(LockStorage* lock) { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
bool LockTryEnter(LockStorage* lock) {
    return TryEnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)) != 0;
}
void LockLeave(LockStorage* lock) { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockDelete(LockStorage* lock) { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }

void ComInitialize() { CoInitialize(nullptr); }
void ComUninitialize() { CoUninitialize(); }

void RealWait(unsigned milliseconds) { Sleep(milliseconds); }

void RealErrorNotice(const char* text) { MessageBoxA(nullptr, text, "Error", MB_ICONERROR); }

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
        written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, -1, target, targetBytes, nullptr,
                                      &usedDefault);
        *lost = written <= 0 || usedDefault;
    }
    return written;
}

unsigned AnsiCodePage() { return GetACP(); }

}  // namespace platform
}  // namespace mk
