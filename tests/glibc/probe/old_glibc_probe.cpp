// Calls each glibc symbol that oldglibc/pins.h wraps, through the wrappers, and checks what it
// gives; the old-glibc tests run it here and inside the Debian 11 roots. Exit 0 when all hold.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

int failures = 0;

// Counts a failure and carries on, so one run lists the outcome of all the checks it reaches; main
// turns the count into the exit status.
void Check(bool holds, const char* what) {
    std::printf("%s %s\n", holds ? "ok  " : "FAIL", what);
    if (!holds) ++failures;
}

// Depth 5 calls itself down to depth 0, which throws, so the exception has to unwind through every
// level between. noinline keeps the body from being merged into main.
[[gnu::noinline]] void ThrowDeep(int depth) {
    if (depth == 0) throw std::runtime_error("deep");
    ThrowDeep(depth - 1);
}

pthread_once_t once = PTHREAD_ONCE_INIT;
// At file scope because pthread_once takes a function without arguments, which has nowhere else to
// leave its count.
int onceRuns = 0;
void Once() { ++onceRuns; }

}  // namespace

// The file checks open argv[0], so the probe must be started by a path that is valid from the
// current directory; a bare name found through PATH would fail them.
int main(int, char** argv) {
    // The unwinder finds each frame's unwind data through _dl_find_object.
    bool caught = false;
    try {
        ThrowDeep(5);
    } catch (const std::runtime_error& e) {
        // Comparing the text shows that the exception object arrived whole, not merely that
        // something was caught.
        caught = std::string(e.what()) == "deep";
    }
    Check(caught, "an exception thrown five frames down is caught");
    bool fromRuntime = false;
    try {
        (void)std::stoi("not a number");
    } catch (const std::invalid_argument&) {
        fromRuntime = true;
    }
    Check(fromRuntime, "an exception thrown inside the C++ runtime is caught");

    // The token picks the source in libstdc++. A source the library does not support makes the
    // constructor throw, and nothing here catches that, so the program would terminate without a
    // FAIL line.
    std::random_device entropy("getentropy");
    std::random_device arc4("arc4random");
    unsigned a = entropy(), b = entropy(), c = arc4(), d = arc4();
    // A chance repeat within one pair is tolerated; the check fails when both pairs repeat, about
    // 1 in 2^64 for random 32-bit values.
    Check(a != b || c != d, "getentropy and arc4random give random numbers");

    struct stat byPath, byFile, link;
    int file = open(argv[0], O_RDONLY);
    Check(stat(argv[0], &byPath) == 0 && S_ISREG(byPath.st_mode) && byPath.st_size > 0, "stat of this program");
    // Size and inode must match what stat gave by path, which shows that both calls describe the
    // same file.
    Check(file >= 0 && fstat(file, &byFile) == 0 && byFile.st_size == byPath.st_size && byFile.st_ino == byPath.st_ino,
          "fstat of this program");
    // /proc/self/exe is a symbolic link. lstat describes the link itself, whereas stat would
    // follow it to the program and S_ISLNK would be false.
    Check(lstat("/proc/self/exe", &link) == 0 && S_ISLNK(link.st_mode), "lstat of /proc/self/exe");
    struct stat64 wide, wideFile, wideLink;
    Check(stat64(argv[0], &wide) == 0 && wide.st_size == byPath.st_size, "stat64 of this program");
    Check(fstat64(file, &wideFile) == 0 && wideFile.st_size == byPath.st_size, "fstat64 of this program");
    Check(lstat64("/proc/self/exe", &wideLink) == 0 && S_ISLNK(wideLink.st_mode), "lstat64 of /proc/self/exe");
    int flags = file >= 0 ? fcntl(file, F_GETFL) : -1;
    // The flags are read back after each change, since a return of 0 alone would not show that the
    // flag took effect. A file that did not open has flags of -1 and fails at the first condition.
    Check(flags >= 0 && fcntl(file, F_SETFL, flags | O_NONBLOCK) == 0 && (fcntl(file, F_GETFL) & O_NONBLOCK) &&
              fcntl(file, F_SETFL, flags) == 0 && !(fcntl(file, F_GETFL) & O_NONBLOCK),
          "fcntl sets and clears O_NONBLOCK");
    if (file >= 0) close(file);

    Check(pthread_once(&once, Once) == 0 && pthread_once(&once, Once) == 0 && onceRuns == 1, "pthread_once runs once");
    pthread_key_t key;
    int value = 7;
    Check(pthread_key_create(&key, nullptr) == 0 && pthread_setspecific(key, &value) == 0 &&
              pthread_getspecific(key) == &value && pthread_key_delete(key) == 0,
          "thread-specific values");
    pthread_mutexattr_t attributes;
    pthread_mutex_t mutex;
    // The second trylock by the same thread succeeds only on a recursive mutex; a default one
    // would give EBUSY. Two locks need two unlocks before the destroy.
    Check(pthread_mutexattr_init(&attributes) == 0 &&
              pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(&mutex, &attributes) == 0 && pthread_mutexattr_destroy(&attributes) == 0 &&
              pthread_mutex_trylock(&mutex) == 0 && pthread_mutex_trylock(&mutex) == 0 &&
              pthread_mutex_unlock(&mutex) == 0 && pthread_mutex_unlock(&mutex) == 0 &&
              pthread_mutex_destroy(&mutex) == 0,
          "a recursive mutex taken twice with trylock");
    pthread_rwlock_t lock;
    // The read lock is given back before the write lock is asked for, because one thread holding
    // both would block itself.
    Check(pthread_rwlock_init(&lock, nullptr) == 0 && pthread_rwlock_rdlock(&lock) == 0 &&
              pthread_rwlock_unlock(&lock) == 0 && pthread_rwlock_wrlock(&lock) == 0 &&
              pthread_rwlock_unlock(&lock) == 0 && pthread_rwlock_destroy(&lock) == 0,
          "a read-write lock");
    int ran = 0;
    std::thread thread([&ran] { ran = 1; });
    thread.join();
    Check(ran == 1, "a thread started and joined");

    void* math = dlopen("libm.so.6", RTLD_NOW);
    // The failed lookup of no_such_symbol must come before dlerror, which then has a message to
    // give; with no error pending it returns null.
    Check(math && dlsym(math, "cos") && !dlsym(math, "no_such_symbol") && dlerror() && dlclose(math) == 0,
          "dlopen, dlsym, dlerror, dlclose");
    Dl_info info;
    Check(dladdr(reinterpret_cast<void*>(&Check), &info) != 0 && info.dli_fname, "dladdr");

    std::printf("%s\n", failures ? "old glibc probe FAILED" : "old glibc probe passed");
    return failures ? 1 : 0;
}
