// Lock, COM, waits, volume serial and locale without Windows.
#include <pthread.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <ctime>

#include "../platform.h"

namespace mk {
namespace platform {

// Backs the platform layer's lock, sleep and volume number with POSIX calls, and stubs out COM and
// the locale. The mutex lives in the caller's LockStorage, so LockInit must run before the first
// LockEnter, and LockDelete only once nobody holds the lock.
static_assert(sizeof(pthread_mutex_t) <= sizeof(LockStorage), "lock storage too small");

static pthread_mutex_t* AsMutex(LockStorage* lock) { return reinterpret_cast<pthread_mutex_t*>(lock->bytes); }

void LockInit(LockStorage* lock) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so a thread that holds the lock can enter again; it must leave as often as it
    // entered.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(AsMutex(lock), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void LockEnter(LockStorage* lock) { pthread_mutex_lock(AsMutex(lock)); }
void LockLeave(LockStorage* lock) { pthread_mutex_unlock(AsMutex(lock)); }
void LockDelete(LockStorage* lock) { pthread_mutex_destroy(AsMutex(lock)); }

bool ComInitialize() { return false; }
void ComUninitialize() {}

void RealWait(unsigned milliseconds) {
    timespec remaining;
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // nanosleep writes the time still to go into remaining, so a signal does not restart the wait.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

uint32_t CurrentVolumeSerial() {
    struct statvfs info;
    if (statvfs(".", &info) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(info.f_fsid);
}

// setlocale would change every thread of the host: its printf("%f") and strtod among them.
void SetRuntimeLocale(const WCHAR_T*) {}

}  // namespace platform
}  // namespace mk
