// The few things the host core needs from the operating system, one small file per OS
// (sys_posix.cpp, sys_windows.cpp). Paths and texts are UTF-8.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace mkhost {
namespace sys {

void* Allocate(size_t bytes);  // null when refused
void Free(void* block);

void* LoadLibrary(const char* path);  // null on failure
void* FindSymbol(void* library, const char* name);  // null when not exported
void UnloadLibrary(void* library);
const char* LibraryError();  // why the last LoadLibrary failed, for the report

// A whole file in a block from Allocate, zero-terminated; false when it can't be read.
bool ReadFile(const char* path, char** data, size_t* size);
// Output goes to the file (created anew), or to standard error when path is null.
bool OpenOutput(const char* path);
void WriteOutput(const char* bytes, size_t size);
void CloseOutput();
// Straight to standard output, past any buffer of a C runtime (the library's trace goes there too).
void WriteStandardOutput(const char* bytes, size_t size);

// The runner's argument sources, in UTF-8 blocks from Allocate: an environment variable's
// value (false when unset), and the next line of standard input without its line end (false
// at the input's end with nothing read).
bool EnvironmentValue(const char* name, char** value);
bool ReadInputLine(char** line);
// Standard output goes nowhere from now on: a library loaded after this writes its trace there.
void SilenceStandardOutput();
// Standard output is no handle at all from now on, as in a program without a console (Windows:
// the standard handle cleared; elsewhere descriptor 1 closed): a library loaded after this has none.
void DropStandardOutput();
// Closes standard output's handle and leaves the value where it is, as a host that closes it
// does (Windows: GetStdHandle answers the old value; elsewhere descriptor 1 closed).
void CloseStandardOutput();
// The C runtime's stdout stream opened anew on the file, as a host that gets a file later does
// (Windows: msvcrt.dll's, the one the library uses); false when that failed.
bool ReopenStandardOutput(const char* path);

uint64_t NowMicroseconds();  // monotonic
void SleepMilliseconds(unsigned milliseconds);

struct Thread;
typedef void (*ThreadBody)(void* argument);
Thread* StartThread(ThreadBody body, void* argument);  // null on failure
void JoinThread(Thread* thread);  // waits for it and frees it

struct Mutex;
Mutex* NewMutex();
void Lock(Mutex* mutex);
void Unlock(Mutex* mutex);
void DeleteMutex(Mutex* mutex);

// The serial number of the volume holding the current directory, as the system reports it.
bool VolumeSerial(uint32_t* serial);

// Message boxes: this process's top window with this caption, its text, whether it shows the error icon,
// and closing it with its OK button. Only Windows has them; elsewhere nothing is ever found.
bool MessageBoxesSupported();
void* FindTopWindow(const char* caption);
bool ReadMessageBox(void* window, char* text, size_t capacity, bool* errorIcon);
void CloseMessageBox(void* window);
// Shows the host's own modal "Error" box (error icon, OK) to check the watcher; false elsewhere.
bool ShowErrorBox(const char* text);

// Moves this process to a new window station that is not visible, as a service's is; false
// when the system cannot (and always outside Windows).
bool EnterHiddenWindowStation();
// CoInitializeEx(multithreaded) on this thread: its HRESULT, or false outside Windows.
bool ComEnterMultithreaded(long* result);
// The C runtime's numbers as this process sees them: printf("%f", 1.5) and strtod("2.5") with
// the characters it took, as "1.500000 2.5/3"; false where the host has no C runtime (Windows).
bool RuntimeNumbers(char* text, size_t capacity);

// Starts this program again (`--count-sockets`) as a child that inherits what a program the
// host starts inherits, and answers the number of sockets the child found open in itself; -1
// when it could not be started.
int ChildSockets();
// The child's side: the sockets this process holds (Linux: /proc/self/fd; Windows: every handle
// value that getsockopt takes for a socket).
int OwnSockets();

// This process's threads and open descriptors (Linux: /proc/self/task and /proc/self/fd;
// Windows: its threads in a Toolhelp snapshot and GetProcessHandleCount, under Wine its Unix
// descriptors instead, which that count does not show); false when unknown.
bool Resources(int* threads, int* descriptors);
// This process's resident memory now and at its peak, in KiB (Linux: VmRSS and VmHWM of
// /proc/self/status; Windows: its working set, as K32GetProcessMemoryInfo gives it, which Wine
// takes from the same file); false when unknown.
bool Memory(uint64_t* residentKib, uint64_t* peakKib);

[[noreturn]] void Exit(int code);

}  // namespace sys
}  // namespace mkhost
