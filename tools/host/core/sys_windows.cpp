// The host's system calls on Windows, straight onto kernel32 (and user32 for message boxes).
#include "sys.h"
#include "text.h"
#include "win_api.h"

namespace mkhost {
namespace sys {

namespace {

// Implements the sys functions on Win32 calls, turning UTF-8 names into UTF-16 for the W functions
// through WidePath. Result output goes to the handle in output, where null means standard error,
// fetched at the next write. outputIsFile records whether that handle was opened here and so has
// to be closed. Blocks handed to callers come from the process heap through Allocate and must go
// back through Free.
win::HANDLE output = nullptr;
bool outputIsFile = false;
win::DWORD lastLoadError = 0;

// A UTF-16 copy of a UTF-8 text, for the W functions.
struct WidePath {
    // Get points into text, so the pointer is good only while this object lives.
    explicit WidePath(const char* utf8) { text.AppendUtf8(utf8, Length(utf8)); }
    const wchar_t* Get() const { return reinterpret_cast<const wchar_t*>(text.Data()); }
    WideText text;
};

}  // namespace

void* Allocate(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1); }

void Free(void* block) {
    if (block) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

void* LoadLibrary(const char* path) {
    WidePath wide(path);
    win::HANDLE module = LoadLibraryW(wide.Get());
    // Read at once, because a later system call may overwrite the thread's error code.
    lastLoadError = module ? 0 : GetLastError();
    return module;
}

void* FindSymbol(void* library, const char* name) { return GetProcAddress(library, name); }
void UnloadLibrary(void* library) { FreeLibrary(library); }

const char* LibraryError() {
    // 14 characters of text, at most 10 digits and the zero make 25, so 32 is enough. The next
    // call overwrites the buffer.
    static char text[32];
    Text message("Windows error ");
    message.AppendUnsigned(lastLoadError);
    CopyBytes(text, message.Data(), message.Size() + 1);
    return text;
}

bool ReadFile(const char* path, char** data, size_t* size) {
    WidePath wide(path);
    // Sharing for reading and writing lets the file open even while another program has it open
    // for writing, if that program shares it too.
    win::HANDLE file = CreateFileW(wide.Get(), win::kGenericRead, win::kShareRead | win::kShareWrite, nullptr,
                                   win::kOpenExisting, win::kAttributeNormal, nullptr);
    if (file == win::InvalidHandle()) {
        return false;
    }
    Text content;
    char chunk[4096];
    win::DWORD got = 0;
    // The leading :: reaches the Win32 function and not sys::ReadFile. At the end of a file it
    // succeeds with zero bytes, so got has to be checked too.
    while (::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
        content.Append(chunk, got);
    }
    CloseHandle(file);
    char* copy = static_cast<char*>(Allocate(content.Size() + 1));
    if (!copy) {
        return false;
    }
    CopyBytes(copy, content.Data(), content.Size() + 1);
    *data = copy;
    *size = content.Size();
    return true;
}

bool OpenOutput(const char* path) {
    if (!path) {
        output = GetStdHandle(win::kStdErrorHandle);
        outputIsFile = false;
        return true;
    }
    WidePath wide(path);
    output = CreateFileW(wide.Get(), win::kGenericWrite, win::kShareRead, nullptr, win::kCreateAlways,
                         win::kAttributeNormal, nullptr);
    // CreateFileW reports failure with the invalid handle, not null. The flag then stays false, so
    // CloseOutput won't try to close it.
    outputIsFile = output != win::InvalidHandle();
    return outputIsFile;
}

void WriteOutput(const char* bytes, size_t size) {
    if (!output) {
        output = GetStdHandle(win::kStdErrorHandle);
    }
    win::DWORD written = 0;
    WriteFile(output, bytes, static_cast<win::DWORD>(size), &written, nullptr);
}

void WriteStandardOutput(const char* bytes, size_t size) {
    win::DWORD written = 0;
    WriteFile(GetStdHandle(win::kStdOutputHandle), bytes, static_cast<win::DWORD>(size), &written, nullptr);
}

void CloseOutput() {
    // The standard error handle belongs to the process and must stay open.
    if (outputIsFile) {
        CloseHandle(output);
    }
    output = nullptr;
    outputIsFile = false;
}

bool EnvironmentValue(const char* name, char** value) {
    WidePath wide(name);
    win::DWORD size = GetEnvironmentVariableW(wide.Get(), nullptr, 0);  // units, the terminator included
    if (size == 0) {
        return false;
    }
    HChar* units = static_cast<HChar*>(Allocate(size * sizeof(HChar)));
    if (!units) {
        return false;
    }
    // With room enough the result leaves out the terminator: "abc" gives size 4, then got 3. If
    // the value grew between the two calls, got is not below size and the text stays empty.
    win::DWORD got = GetEnvironmentVariableW(wide.Get(), reinterpret_cast<wchar_t*>(units), size);
    Text text;
    text.AppendUtf16(units, got < size ? got : 0);
    Free(units);
    *value = static_cast<char*>(Allocate(text.Size() + 1));
    if (!*value) {
        return false;
    }
    CopyBytes(*value, text.Data(), text.Size() + 1);
    return true;
}

bool ReadInputLine(char** line) {
    // A byte at a time, so that the next line is still there for the next read.
    win::HANDLE input = GetStdHandle(win::kStdInputHandle);
    Text text;
    bool any = false;
    char byte;
    win::DWORD got = 0;
    while (::ReadFile(input, &byte, 1, &got, nullptr) && got == 1) {
        any = true;
        if (byte == '\n') {
            break;
        }
        text.AppendChar(byte);
    }
    // Nothing read at all means the end of input, whereas an empty line has at least its '\n'.
    if (!any) {
        return false;
    }
    size_t size = text.Size();
    if (size > 0 && text.Data()[size - 1] == '\r') {
        --size;
    }
    *line = static_cast<char*>(Allocate(size + 1));
    if (!*line) {
        return false;
    }
    CopyBytes(*line, text.Data(), size);
    (*line)[size] = 0;
    return true;
}

void SilenceStandardOutput() {
    // Before the DLL loads: its C runtime takes standard output from this handle when it starts.
    win::HANDLE nowhere = CreateFileW(L"NUL", win::kGenericWrite, win::kShareRead | win::kShareWrite, nullptr,
                                      win::kOpenExisting, win::kAttributeNormal, nullptr);
    if (nowhere != win::InvalidHandle()) {
        // The handle is left open on purpose: from here on it is the process's standard output,
        // and WriteStandardOutput gets it too.
        SetStdHandle(win::kStdOutputHandle, nowhere);
    }
}

uint64_t NowMicroseconds() {
    static int64_t start = 0;
    static int64_t frequency = 0;
    // The first call fixes the frequency and the starting point, so times count from there.
    if (!frequency) {
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
    }
    int64_t now = 0;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now - start);
    uint64_t hz = static_cast<uint64_t>(frequency);
    // Halving both keeps their ratio: 12,000,000,000 ticks at 6,000,000,000 Hz become
    // 6,000,000,000 at 3,000,000,000, still 2 seconds.
    while (hz > 0xFFFFFFFFu) {  // keep the divisor within 32 bits
        hz >>= 1;
        ticks >>= 1;
    }
    uint32_t rest;
    // Multiplying first keeps the fraction of a second: 25,000 ticks at 10,000,000 Hz give 2500
    // microseconds.
    return DivideBy(ticks * 1000000u, static_cast<uint32_t>(hz), &rest);
}

void SleepMilliseconds(unsigned milliseconds) { ::Sleep(milliseconds); }

struct Thread {
    win::HANDLE handle;
    ThreadBody body;
    void* argument;
};

static win::DWORD WINAPI ThreadStart(void* raw) {
    Thread* thread = static_cast<Thread*>(raw);
    thread->body(thread->argument);
    return 0;
}

Thread* StartThread(ThreadBody body, void* argument) {
    Thread* thread = static_cast<Thread*>(Allocate(sizeof(Thread)));
    if (!thread) {
        return nullptr;
    }
    thread->body = body;
    thread->argument = argument;
    // The thread may run before handle is stored, so ThreadStart uses only body and argument, both
    // set above.
    thread->handle = CreateThread(nullptr, 0, ThreadStart, thread, 0, nullptr);
    if (!thread->handle) {
        Free(thread);
        return nullptr;
    }
    return thread;
}

void JoinThread(Thread* thread) {
    // The wait has to come before Free, as the running thread still reads this block.
    WaitForSingleObject(thread->handle, win::kInfinite);
    CloseHandle(thread->handle);
    Free(thread);
}

// An SRW lock must not move or be taken twice by one thread. It needs no clean-up call, so
// DeleteMutex just frees the block.
struct Mutex {
    win::SrwLock lock;
};

Mutex* NewMutex() {
    Mutex* mutex = static_cast<Mutex*>(Allocate(sizeof(Mutex)));
    InitializeSRWLock(&mutex->lock);
    return mutex;
}

void Lock(Mutex* mutex) { AcquireSRWLockExclusive(&mutex->lock); }
void Unlock(Mutex* mutex) { ReleaseSRWLockExclusive(&mutex->lock); }
void DeleteMutex(Mutex* mutex) { Free(mutex); }

bool VolumeSerial(uint32_t* serial) {
    char volumeName[100];
    char fileSystem[100];
    win::DWORD value = 0;
    win::DWORD maxComponent = 0;
    win::DWORD flags = 0;
    // A null root path means the volume of the current directory.
    if (!GetVolumeInformationA(nullptr, volumeName, 100, &value, &maxComponent, &flags, fileSystem, 100)) {
        return false;
    }
    *serial = value;
    return true;
}

void Exit(int code) { ExitProcess(static_cast<unsigned>(code)); }

}  // namespace sys
}  // namespace mkhost
