// The host's system calls on Linux.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "sys.h"

namespace mkhost {
namespace sys {

namespace {
// Carries out the host's system requests with POSIX calls and the /proc files of Linux. Results go
// through one process-wide descriptor, which OpenOutput sets and CloseOutput puts back to standard
// error. Blocks handed to callers come from malloc, so Free releases them. The socket count
// travels between two processes: ChildSockets starts this program again, the child runs
// OwnSockets, and the number comes back as the exit code. Requests about message boxes, window
// stations and COM answer false or null here.
int outputFd = 2;
const char* lastLoadError = "";
}  // namespace

// malloc(0) may answer null, which callers would take for a refusal, so at least one byte is
// requested.
void* Allocate(size_t bytes) { return malloc(bytes ? bytes : 1); }
void Free(void* block) { free(block); }

void* LoadLibrary(const char* path) {
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at its
    // first call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // Only the pointer is kept. The text belongs to the loader and may change with the next dl
        // call, so it has to be read before that.
        lastLoadError = why ? why : "dlopen failed";
    }
    return handle;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }
void UnloadLibrary(void* library) { dlclose(library); }
const char* LibraryError() { return lastLoadError; }

bool ReadFile(const char* path, char** data, size_t* size) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        return false;
    }
    size_t capacity = 4096;
    size_t used = 0;
    // The extra byte, here and in the realloc, is for the closing zero, which capacity does not
    // count.
    char* buffer = static_cast<char*>(malloc(capacity + 1));
    size_t got;
    while (buffer && (got = fread(buffer + used, 1, capacity - used, file)) > 0) {
        used += got;
        // Growing as soon as the buffer is full keeps the next fread from asking for 0 bytes,
        // which would look like the end of the file. A file of 5000 bytes fills 4096, grows the
        // buffer to 8192, then reads the other 904.
        if (used == capacity) {
            capacity *= 2;
            char* grown = static_cast<char*>(realloc(buffer, capacity + 1));
            if (!grown) {
                free(buffer);
            }
            buffer = grown;
        }
    }
    fclose(file);
    if (!buffer) {
        return false;
    }
    buffer[used] = 0;
    *data = buffer;
    *size = used;
    return true;
}

bool OpenOutput(const char* path) {
    if (!path) {
        outputFd = 2;
        return true;
    }
    // O_CLOEXEC keeps the result file out of programs the host starts.
    outputFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return outputFd >= 0;
}

static void WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        // write may take only part of the bytes; the loop goes on with the rest.
        ssize_t written = write(fd, bytes, size);
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void WriteOutput(const char* bytes, size_t size) { WriteAll(outputFd, bytes, size); }

void WriteStandardOutput(const char* bytes, size_t size) { WriteAll(1, bytes, size); }

void CloseOutput() {
    // Leaves the three standard descriptors open, and also skips the -1 of a failed open.
    if (outputFd > 2) {
        close(outputFd);
    }
    outputFd = 2;
}

bool EnvironmentValue(const char* name, char** value) {
    const char* found = getenv(name);
    if (!found) {
        return false;
    }
    size_t size = strlen(found) + 1;
    *value = static_cast<char*>(Allocate(size));
    if (!*value) {
        return false;
    }
    memcpy(*value, found, size);
    return true;
}

bool ReadInputLine(char** line) {
    // A byte at a time, so that the next line is still there for the next read.
    size_t used = 0, capacity = 64;
    char* buffer = static_cast<char*>(malloc(capacity));
    bool any = false;
    char byte;
    while (buffer && read(0, &byte, 1) == 1) {
        any = true;
        if (byte == '\n') {
            break;
        }
        // Keeps room for this byte and the closing zero: with capacity 64 the buffer grows when 63
        // bytes are stored.
        if (used + 2 > capacity) {
            capacity *= 2;
            char* grown = static_cast<char*>(realloc(buffer, capacity));
            if (!grown) {
                free(buffer);
            }
            buffer = grown;
            if (!buffer) {
                break;
            }
        }
        buffer[used++] = byte;
    }
    // An empty line sets any through its line feed and gives an empty text; only the input's end
    // with nothing read gives false.
    if (!buffer || !any) {
        free(buffer);
        return false;
    }
    if (used > 0 && buffer[used - 1] == '\r') {
        --used;
    }
    buffer[used] = 0;
    *line = buffer;
    return true;
}

void SilenceStandardOutput() {
    // Text still buffered in stdout must reach the old target before descriptor 1 changes.
    fflush(stdout);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        // The copy made by dup2 does not inherit O_CLOEXEC, so started programs get the silenced
        // output too.
        dup2(nowhere, 1);
        close(nowhere);
    }
}

void DropStandardOutput() {
    fflush(stdout);
    close(1);
}

void CloseStandardOutput() { DropStandardOutput(); }

bool ReopenStandardOutput(const char* path) { return freopen(path, "w", stdout) != nullptr; }

uint64_t NowMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void SleepMilliseconds(unsigned milliseconds) {
    timespec wait = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early and the time left is written back into wait, so the repeat
    // sleeps only the remainder.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

struct Thread {
    pthread_t id;
    ThreadBody body;
    void* argument;
};

static void* ThreadStart(void* raw) {
    Thread* thread = static_cast<Thread*>(raw);
    thread->body(thread->argument);
    return nullptr;
}

Thread* StartThread(ThreadBody body, void* argument) {
    Thread* thread = static_cast<Thread*>(malloc(sizeof(Thread)));
    if (!thread) {
        return nullptr;
    }
    // Both fields are set before pthread_create because the new thread may read them at once. The
    // block has to live until JoinThread frees it.
    thread->body = body;
    thread->argument = argument;
    if (pthread_create(&thread->id, nullptr, ThreadStart, thread) != 0) {
        free(thread);
        return nullptr;
    }
    return thread;
}

void JoinThread(Thread* thread) {
    pthread_join(thread->id, nullptr);
    free(thread);
}

struct Mutex {
    pthread_mutex_t mutex;
};

Mutex* NewMutex() {
    Mutex* mutex = static_cast<Mutex*>(malloc(sizeof(Mutex)));
    pthread_mutex_init(&mutex->mutex, nullptr);
    return mutex;
}

void Lock(Mutex* mutex) { pthread_mutex_lock(&mutex->mutex); }
void Unlock(Mutex* mutex) { pthread_mutex_unlock(&mutex->mutex); }

void DeleteMutex(Mutex* mutex) {
    pthread_mutex_destroy(&mutex->mutex);
    free(mutex);
}

bool VolumeSerial(uint32_t* serial) {
    struct statvfs info;
    if (statvfs(".", &info) != 0) {
        return false;
    }
    *serial = static_cast<uint32_t>(info.f_fsid);
    return true;
}

bool MessageBoxesSupported() { return false; }
void* FindTopWindow(const char*) { return nullptr; }
bool ReadMessageBox(void*, char*, size_t, bool*) { return false; }
void CloseMessageBox(void*) {}
bool ShowErrorBox(const char*) { return false; }

bool EnterHiddenWindowStation() { return false; }
bool ComEnterMultithreaded(long*) { return false; }

bool RuntimeNumbers(char* text, size_t capacity) {
    char formatted[32];
    snprintf(formatted, sizeof formatted, "%f", 1.5);
    const char* digits = "2.5";
    char* end = nullptr;
    // With a decimal point in the locale this gives "1.500000 2.5/3". With a decimal comma strtod
    // stops after the 2, and the text becomes "1,500000 2.0/1".
    double value = strtod(digits, &end);
    int tenths = static_cast<int>(value * 10 + 0.5);  // printed by hand: %f is what is looked at
    snprintf(text, capacity, "%s %d.%d/%d", formatted, tenths / 10, tenths % 10, static_cast<int>(end - digits));
    return true;
}

int ChildSockets() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return -1;
    }
    // readlink adds no closing zero; the buffer kept one byte free for it.
    self[length] = 0;
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // Under qemu-user (scripts/arm64-run.sh) the kernel cannot start an aarch64 program
        // itself: the child goes through the same runner.
        if (const char* runner = getenv("MKHOST_CHILD_RUNNER")) {
            char* const viaRunner[] = {const_cast<char*>("/bin/sh"), const_cast<char*>(runner), self,
                                       const_cast<char*>("--count-sockets"), nullptr};
            execv("/bin/sh", viaRunner);
            // _exit leaves the stdio buffers copied by fork unwritten, so the parent's pending
            // text does not appear twice. 255 is kept as the sign that the count failed.
            _exit(255);
        }
        char* const arguments[] = {self, const_cast<char*>("--count-sockets"), nullptr};
        execv(self, arguments);
        _exit(255);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int OwnSockets() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return 255;
    }
    int count = 0;
    while (dirent* entry = readdir(folder)) {
        char target[64];
        ssize_t length = readlinkat(dirfd(folder), entry->d_name, target, sizeof(target) - 1);
        // The link of a socket reads like "socket:[123]". Entries that are no links, such as "."
        // and "..", give -1 and drop out here.
        if (length >= 7 && memcmp(target, "socket:", 7) == 0) {
            ++count;
        }
    }
    closedir(folder);
    // The count must fit an exit code and stay clear of 255, so 254 stands for 254 or more.
    return count < 255 ? count : 254;
}

namespace {

// The entries of a folder of /proc/self, but . and .. (and the folder's own descriptor).
int Entries(const char* path) {
    DIR* folder = opendir(path);
    if (!folder) {
        return -1;
    }
    int count = 0;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(folder)) {
            ++count;
        }
    }
    closedir(folder);
    return count;
}

}  // namespace

bool Resources(int* threads, int* descriptors) {
    *threads = Entries("/proc/self/task");
    *descriptors = Entries("/proc/self/fd");
    // A running process has at least one thread, so 0 is a failure there, while for descriptors 0
    // is a valid count and only -1 is not.
    return *threads > 0 && *descriptors >= 0;
}

bool Memory(uint64_t* residentKib, uint64_t* peakKib) {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) {
        return false;
    }
    char line[256];
    int found = 0;
    while (fgets(line, sizeof line, status)) {
        unsigned long long kib = 0;
        if (sscanf(line, "VmRSS: %llu kB", &kib) == 1) {
            *residentKib = kib;
            ++found;
        } else if (sscanf(line, "VmHWM: %llu kB", &kib) == 1) {
            *peakKib = kib;
            ++found;
        }
    }
    fclose(status);
    // Both lines must have been found; on false one of the two results may already be written.
    return found == 2;
}

// Ends the process without atexit handlers, static destructors or a flush of stdio buffers.
void Exit(int code) { _exit(code); }

}  // namespace sys
}  // namespace mkhost
