// The few Windows API functions the Windows host uses, declared by hand: the host is built
// without any Windows SDK or C runtime (clang --target=*-pc-windows-msvc, lld-link).
#pragma once

#include <stddef.h>
#include <stdint.h>

// These declarations let the host call the system libraries directly, and they have to match the
// system's binary interface by themselves: argument widths, structure layouts and the calling
// convention. A mismatch can still compile and then corrupt the stack or memory at run time. The
// convention matters on 32-bit x86, where a __stdcall function removes its own arguments; 64-bit
// targets ignore it.
#define WINAPI __stdcall

namespace win {

typedef void* HANDLE;
// 32 bits on 64-bit Windows too, since long does not grow there.
typedef unsigned long DWORD;
typedef int BOOL;
// Pointer-sized, unlike DWORD, because messages may carry addresses in them.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// The negative number wraps to 0xFFFFFFF6, the form GetStdHandle expects.
const DWORD kStdInputHandle = static_cast<DWORD>(-10);
const DWORD kStdOutputHandle = static_cast<DWORD>(-11);
const DWORD kStdErrorHandle = static_cast<DWORD>(-12);
const DWORD kGenericRead = 0x80000000u;
const DWORD kGenericWrite = 0x40000000u;
const DWORD kShareRead = 1;
const DWORD kShareWrite = 2;
// Empties a file that already exists, while kOpenExisting fails if there is none.
const DWORD kCreateAlways = 2;
const DWORD kOpenExisting = 3;
const DWORD kAttributeNormal = 0x80;
const DWORD kInfinite = 0xFFFFFFFFu;
// CreateFileW reports failure with this value and not with null, so a null test misses it.
// CreateThread and LoadLibraryW do return null.
inline HANDLE InvalidHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// The system keeps the lock's whole state in this pointer, so a lock in use must not be copied or
// moved.
struct SrwLock {
    void* pointer;
};

// A thread function needs WINAPI as well, because the system calls it.
typedef DWORD(WINAPI* ThreadStart)(void* argument);

}  // namespace win

extern "C" {
__declspec(dllimport) win::HANDLE WINAPI GetProcessHeap();
__declspec(dllimport) void* WINAPI HeapAlloc(win::HANDLE heap, win::DWORD flags, size_t bytes);
__declspec(dllimport) win::BOOL WINAPI HeapFree(win::HANDLE heap, win::DWORD flags, void* block);
__declspec(dllimport) win::HANDLE WINAPI LoadLibraryW(const wchar_t* path);
// Names are narrow strings even next to the wide LoadLibraryW. The result must be cast to the
// exact function type, convention included.
__declspec(dllimport) void* WINAPI GetProcAddress(win::HANDLE module, const char* name);
__declspec(dllimport) win::BOOL WINAPI FreeLibrary(win::HANDLE module);
// The value belongs to the calling thread and later calls may replace it, so read it right after
// the failure.
__declspec(dllimport) win::DWORD WINAPI GetLastError();
__declspec(dllimport) win::HANDLE WINAPI
    CreateFileW(const wchar_t* path, win::DWORD access, win::DWORD share, void* security, win::DWORD disposition,
                win::DWORD flags, win::HANDLE templateFile);
// At the end of a file this succeeds with 0 bytes read, so loops must test the count as well as
// the result.
__declspec(dllimport) win::BOOL WINAPI
    ReadFile(win::HANDLE file, void* buffer, win::DWORD bytes, win::DWORD* read, void* overlapped);
__declspec(dllimport) win::BOOL WINAPI
    WriteFile(win::HANDLE file, const void* buffer, win::DWORD bytes, win::DWORD* written, void* overlapped);
__declspec(dllimport) win::BOOL WINAPI CloseHandle(win::HANDLE handle);
__declspec(dllimport) win::HANDLE WINAPI GetStdHandle(win::DWORD which);
__declspec(dllimport) win::BOOL WINAPI SetStdHandle(win::DWORD which, win::HANDLE handle);
// If the buffer is too small, the result is the size needed including the terminator; on success
// it excludes it.
__declspec(dllimport) win::DWORD WINAPI GetEnvironmentVariableW(const wchar_t* name, wchar_t* value, win::DWORD size);
// An int64_t stands in for LARGE_INTEGER, which has the same eight bytes. Divide by the frequency
// to get seconds.
__declspec(dllimport) win::BOOL WINAPI QueryPerformanceCounter(int64_t* count);
__declspec(dllimport) win::BOOL WINAPI QueryPerformanceFrequency(int64_t* frequency);
__declspec(dllimport) void WINAPI Sleep(win::DWORD milliseconds);
__declspec(dllimport) win::HANDLE WINAPI CreateThread(void* security, size_t stack, win::ThreadStart start,
                                                      void* argument, win::DWORD flags, win::DWORD* id);
__declspec(dllimport) win::DWORD WINAPI WaitForSingleObject(win::HANDLE handle, win::DWORD milliseconds);
__declspec(dllimport) void WINAPI InitializeSRWLock(win::SrwLock* lock);
__declspec(dllimport) void WINAPI AcquireSRWLockExclusive(win::SrwLock* lock);
__declspec(dllimport) void WINAPI ReleaseSRWLockExclusive(win::SrwLock* lock);
__declspec(dllimport) win::BOOL WINAPI
    GetVolumeInformationA(const char* root, char* volumeName, win::DWORD volumeSize, win::DWORD* serial,
                          win::DWORD* maxComponent, win::DWORD* flags, char* fileSystem, win::DWORD fileSystemSize);
__declspec(dllimport) const wchar_t* WINAPI GetCommandLineW();
__declspec(dllimport) win::DWORD WINAPI GetCurrentProcessId();
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned code);
}

namespace win {

// The field order fixes the layout. Set size to the size of the structure and zero what is unused;
// the three handles count only when flags asks for them.
struct StartupInfo {  // STARTUPINFOW
    DWORD size;
    wchar_t* reserved;
    wchar_t* desktop;
    wchar_t* title;
    DWORD x, y, width, height, columns, rows, fill, flags;
    uint16_t showWindow;
    uint16_t reserved2Size;
    unsigned char* reserved2;
    HANDLE input, output, error;
};

// The caller owns both handles and must close each one, even if it waits only for the process.
struct ProcessInformation {  // PROCESS_INFORMATION
    HANDLE process;
    HANDLE thread;
    DWORD processId;
    DWORD threadId;
};

}  // namespace win

extern "C" {
// The command line is not const because the system may write into it, so pass a writable buffer
// and no literal.
__declspec(dllimport) win::BOOL WINAPI
    CreateProcessW(const wchar_t* application, wchar_t* commandLine, void* process, void* thread, win::BOOL inherit,
                   win::DWORD flags, void* environment, const wchar_t* folder, win::StartupInfo* startup,
                   win::ProcessInformation* information);
__declspec(dllimport) win::DWORD WINAPI GetModuleFileNameW(win::HANDLE module, wchar_t* path, win::DWORD size);
// A process still running yields 259, so wait for its end before taking the code as final.
__declspec(dllimport) win::BOOL WINAPI GetExitCodeProcess(win::HANDLE process, win::DWORD* code);
}
