// What a Windows service's host differs in: a window station nobody sees, and a thread already in
// the multithreaded COM apartment. user32 and ole32 are loaded on first use.
#include "sys.h"
#include "win_api.h"

namespace mkhost {
namespace sys {

namespace {

void* Function(const wchar_t* module, const char* name) {
    win::HANDLE handle = LoadLibraryW(module);
    return handle ? GetProcAddress(handle, name) : nullptr;
}

}  // namespace

bool EnterHiddenWindowStation() {
    typedef void*(WINAPI * CreateFn)(const char* name, win::DWORD flags, win::DWORD access, void* security);
    typedef win::BOOL(WINAPI * SetFn)(void* station);
    const win::DWORD kAllAccess = 0x37F;  // WINSTA_ALL_ACCESS
    CreateFn create = reinterpret_cast<CreateFn>(Function(L"user32.dll", "CreateWindowStationA"));
    SetFn set = reinterpret_cast<SetFn>(Function(L"user32.dll", "SetProcessWindowStation"));
    if (!create || !set) {
        return false;
    }
    void* station = create("mkhost-hidden", 0, kAllAccess, nullptr);
    return station && set(station);
}

bool RuntimeNumbers(char*, size_t) { return false; }

bool ComEnterMultithreaded(long* result) {
    typedef long(WINAPI * InitializeExFn)(void* reserved, win::DWORD model);
    const win::DWORD kMultithreaded = 0;  // COINIT_MULTITHREADED
    InitializeExFn initialize = reinterpret_cast<InitializeExFn>(Function(L"ole32.dll", "CoInitializeEx"));
    if (!initialize) {
        return false;
    }
    *result = initialize(nullptr, kMultithreaded);
    return true;
}

}  // namespace sys
}  // namespace mkhost
