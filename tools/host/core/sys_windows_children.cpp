// A child program as a host starts one (handles inherited), what sockets it holds, and what
// threads and handles this process holds.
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

namespace {

struct ThreadEntry {  // THREADENTRY32
    win::DWORD size;
    win::DWORD usage;
    win::DWORD thread;
    win::DWORD process;
    long basePriority;
    long deltaPriority;
    win::DWORD flags;
};
typedef win::HANDLE(WINAPI* SnapshotFn)(win::DWORD flags, win::DWORD process);
typedef win::BOOL(WINAPI* ThreadWalkFn)(win::HANDLE snapshot, ThreadEntry* entry);
typedef win::BOOL(WINAPI* HandleCountFn)(win::HANDLE process, win::DWORD* count);
typedef win::HANDLE(WINAPI* FindFirstFn)(const wchar_t* pattern, void* data);
typedef win::BOOL(WINAPI* FindNextFn)(win::HANDLE search, void* data);
typedef win::BOOL(WINAPI* FindCloseFn)(win::HANDLE search);
const win::DWORD kSnapThreads = 4;  // TH32CS_SNAPTHREAD

// Under Wine the descriptors a process holds are its Unix ones, which no handle count shows
// (GetProcessHandleCount answers 0 there): the entries of /proc/self/fd, seen through Z:, or -1
// outside Wine.
int WineDescriptors(win::HANDLE kernel) {
    FindFirstFn findFirst = reinterpret_cast<FindFirstFn>(GetProcAddress(kernel, "FindFirstFileW"));
    FindNextFn findNext = reinterpret_cast<FindNextFn>(GetProcAddress(kernel, "FindNextFileW"));
    FindCloseFn findClose = reinterpret_cast<FindCloseFn>(GetProcAddress(kernel, "FindClose"));
    if (!findFirst || !findNext || !findClose) {
        return -1;
    }
    alignas(8) unsigned char found[640];  // WIN32_FIND_DATAW, its name at byte 44
    win::HANDLE search = findFirst(L"Z:\\proc\\self\\fd\\*", found);
    if (search == win::InvalidHandle()) {
        return -1;
    }
    int count = 0;
    do {
        const wchar_t* name = reinterpret_cast<const wchar_t*>(found + 44);
        count += name[0] != L'.';
    } while (findNext(search, found));
    findClose(search);
    return count - 1;  // the search's own
}

}  // namespace

namespace {

struct MemoryCounters {  // PROCESS_MEMORY_COUNTERS
    win::DWORD size;
    win::DWORD pageFaults;
    size_t peakWorkingSet;
    size_t workingSet;
    size_t rest[6];
};
typedef win::BOOL(WINAPI* MemoryInfoFn)(win::HANDLE process, MemoryCounters* counters, win::DWORD size);

}  // namespace

bool Memory(uint64_t* residentKib, uint64_t* peakKib) {
    win::HANDLE kernel = LoadLibraryW(L"kernel32.dll");
    MemoryInfoFn info =
        kernel ? reinterpret_cast<MemoryInfoFn>(GetProcAddress(kernel, "K32GetProcessMemoryInfo")) : nullptr;
    MemoryCounters counters = {};
    counters.size = sizeof counters;
    if (!info || !info(reinterpret_cast<win::HANDLE>(static_cast<intptr_t>(-1)), &counters, sizeof counters)) {
        return false;
    }
    *residentKib = counters.workingSet / 1024;
    *peakKib = counters.peakWorkingSet / 1024;
    return true;
}

bool Resources(int* threads, int* descriptors) {
    win::HANDLE kernel = LoadLibraryW(L"kernel32.dll");
    SnapshotFn snapshot =
        kernel ? reinterpret_cast<SnapshotFn>(GetProcAddress(kernel, "CreateToolhelp32Snapshot")) : nullptr;
    ThreadWalkFn first = kernel ? reinterpret_cast<ThreadWalkFn>(GetProcAddress(kernel, "Thread32First")) : nullptr;
    ThreadWalkFn next = kernel ? reinterpret_cast<ThreadWalkFn>(GetProcAddress(kernel, "Thread32Next")) : nullptr;
    HandleCountFn handles =
        kernel ? reinterpret_cast<HandleCountFn>(GetProcAddress(kernel, "GetProcessHandleCount")) : nullptr;
    if (!snapshot || !first || !next || !handles) {
        return false;
    }
    win::HANDLE all = snapshot(kSnapThreads, 0);
    if (all == win::InvalidHandle()) {
        return false;
    }
    int count = 0;
    ThreadEntry entry = {};
    entry.size = sizeof(entry);
    for (win::BOOL more = first(all, &entry); more; more = next(all, &entry)) {
        count += entry.process == GetCurrentProcessId();
        entry.size = sizeof(entry);
    }
    CloseHandle(all);
    win::DWORD open = 0;
    int unix = WineDescriptors(kernel);
    if (unix < 0 && !handles(reinterpret_cast<win::HANDLE>(static_cast<intptr_t>(-1)), &open)) {  // this process
        return false;
    }
    *threads = count;
    *descriptors = unix >= 0 ? unix : static_cast<int>(open);
    return count > 0;
}

}  // namespace sys
}  // namespace mkhost
