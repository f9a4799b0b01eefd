// A child program as a host starts one (handles inherited), and what sockets it holds.
#include "sys.h"
#include "win_api.h"

namespace mkhost {
namespace sys {

namespace {

typedef int(WINAPI* StartupFn)(uint16_t version, void* data);
typedef int(WINAPI* GetSocketOptionFn)(uintptr_t socket, int level, int name, char* value, int* size);

const int kSocketLevel = 0xFFFF;  // SOL_SOCKET
const int kSocketType = 0x1008;  // SO_TYPE
const uintptr_t kLastHandleTried = 0x4000;

}  // namespace

int ChildSockets() {
    wchar_t self[1024];
    win::DWORD length = GetModuleFileNameW(nullptr, self, 1000);
    if (length == 0 || length >= 1000) {
        return -1;
    }
    wchar_t line[1100];
    size_t at = 0;
    line[at++] = L'"';
    for (win::DWORD i = 0; i < length; ++i) {
        line[at++] = self[i];
    }
    const wchar_t kArgument[] = L"\" --count-sockets";
    for (size_t i = 0; kArgument[i]; ++i) {
        line[at++] = kArgument[i];
    }
    line[at] = 0;
    win::StartupInfo startup = {};
    startup.size = sizeof(startup);
    win::ProcessInformation child = {};
    if (!CreateProcessW(self, line, nullptr, nullptr, 1, 0, nullptr, nullptr, &startup, &child)) {
        return -1;
    }
    WaitForSingleObject(child.process, win::kInfinite);
    win::DWORD code = 255;
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.thread);
    CloseHandle(child.process);
    return code == 255 ? -1 : static_cast<int>(code);
}

int OwnSockets() {
    win::HANDLE sockets = LoadLibraryW(L"ws2_32.dll");
    StartupFn startup = sockets ? reinterpret_cast<StartupFn>(GetProcAddress(sockets, "WSAStartup")) : nullptr;
    GetSocketOptionFn option =
        sockets ? reinterpret_cast<GetSocketOptionFn>(GetProcAddress(sockets, "getsockopt")) : nullptr;
    alignas(8) char data[1024];
    if (!startup || !option || startup(0x0202, data) != 0) {
        return 255;
    }
    int count = 0;
    for (uintptr_t handle = 4; handle <= kLastHandleTried; handle += 4) {
        int type = 0;
        int size = sizeof(type);
        if (option(handle, kSocketLevel, kSocketType, reinterpret_cast<char*>(&type), &size) == 0) {
            ++count;
        }
    }
    return count < 255 ? count : 254;
}

}  // namespace sys
}  // namespace mkhost
