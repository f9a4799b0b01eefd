// A child program as a host starts one (handles inherited), and what sockets it holds.
#include "sys.h"
#include "win_api.h"

namespace mkhost {
namespace sys {

namespace {

typedef int(WINAPI* StartupFn)(uint16_t version, void* data);
typedef int(WINAPI* GetSocketOptionFn)(uintptr_t socket, int level, int name, char* value, int* size);
typedef win::BOOL(WINAPI* HandleInformationFn)(win::HANDLE handle, win::DWORD* flags);
typedef win::DWORD(WINAPI* FileTypeFn)(win::HANDLE handle);

const int kSocketLevel = 0xFFFF;  // SOL_SOCKET
const int kSocketType = 0x1008;  // SO_TYPE
const win::DWORD kPipeType = 3;  // FILE_TYPE_PIPE, what a socket handle reports too
const uintptr_t kLastHandleTried = 0x4000;

bool StandardHandle(uintptr_t handle) {
    const win::DWORD kinds[] = {win::kStdInputHandle, win::kStdOutputHandle, win::kStdErrorHandle};
    for (win::DWORD which : kinds) {
        if (reinterpret_cast<uintptr_t>(GetStdHandle(which)) == handle) {
            return true;
        }
    }
    return false;
}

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

// A handle counts when a socket call takes it, or when it is pipe-like and none of the standard
// handles: Wine's sockets, once inherited, take no socket call in the child but still show so.
int OwnSockets() {
    win::HANDLE sockets = LoadLibraryW(L"ws2_32.dll");
    win::HANDLE kernel = LoadLibraryW(L"kernel32.dll");
    StartupFn startup = sockets ? reinterpret_cast<StartupFn>(GetProcAddress(sockets, "WSAStartup")) : nullptr;
    GetSocketOptionFn option =
        sockets ? reinterpret_cast<GetSocketOptionFn>(GetProcAddress(sockets, "getsockopt")) : nullptr;
    HandleInformationFn information =
        kernel ? reinterpret_cast<HandleInformationFn>(GetProcAddress(kernel, "GetHandleInformation")) : nullptr;
    FileTypeFn fileType = kernel ? reinterpret_cast<FileTypeFn>(GetProcAddress(kernel, "GetFileType")) : nullptr;
    alignas(8) char data[1024];
    if (!startup || !option || !information || !fileType || startup(0x0202, data) != 0) {
        return 255;
    }
    int count = 0;
    for (uintptr_t handle = 4; handle <= kLastHandleTried; handle += 4) {
        win::DWORD flags = 0;
        if (!information(reinterpret_cast<win::HANDLE>(handle), &flags)) {
            continue;
        }
        int type = 0;
        int size = sizeof(type);
        bool socket = option(handle, kSocketLevel, kSocketType, reinterpret_cast<char*>(&type), &size) == 0;
        if (socket || (!StandardHandle(handle) && fileType(reinterpret_cast<win::HANDLE>(handle)) == kPipeType)) {
            ++count;
        }
    }
    return count < 255 ? count : 254;
}

}  // namespace sys
}  // namespace mkhost
