// The glibc symbols whose default version is newer than the oldest glibc the Linux programs
// load on (GLIBC_2.17); every name below is linked with -Wl,--wrap=name (cmake/OldGlibc.cmake
// reads this file), so references from the C++ runtime's archives are caught as well as ours.
//   MK_PIN(result, name, i386 version, (parameters), (arguments)): call the symbol's old version
//   instead (x86_64: GLIBC_2.2.5 and aarch64: GLIBC_2.17, their first; i386: the one the name
//   meant before glibc 2.34).
//   MK_OWN(name): old_glibc.cpp defines it (the symbol has no old version).
// tests/glibc/check_glibc_versions.py names any symbol that still needs a newer version.
MK_PIN(int, pthread_once, "GLIBC_2.0", (pthread_once_t * once, void (*init)(void)), (once, init))
MK_PIN(int, __pthread_key_create, "GLIBC_2.0", (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
MK_PIN(int, pthread_key_create, "GLIBC_2.0", (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
MK_PIN(int, pthread_key_delete, "GLIBC_2.0", (pthread_key_t key), (key))
MK_PIN(void*, pthread_getspecific, "GLIBC_2.0", (pthread_key_t key), (key))
MK_PIN(int, pthread_setspecific, "GLIBC_2.0", (pthread_key_t key, const void* value), (key, value))
MK_PIN(int, pthread_mutex_trylock, "GLIBC_2.0", (pthread_mutex_t * mutex), (mutex))
MK_PIN(int, pthread_mutexattr_init, "GLIBC_2.0", (pthread_mutexattr_t * attributes), (attributes))
MK_PIN(int, pthread_mutexattr_settype, "GLIBC_2.1", (pthread_mutexattr_t * attributes, int type), (attributes, type))
MK_PIN(int, pthread_mutexattr_destroy, "GLIBC_2.0", (pthread_mutexattr_t * attributes), (attributes))
MK_PIN(int, pthread_rwlock_init, "GLIBC_2.1", (pthread_rwlock_t * lock, const pthread_rwlockattr_t* attributes),
       (lock, attributes))
MK_PIN(int, pthread_rwlock_destroy, "GLIBC_2.1", (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_rwlock_rdlock, "GLIBC_2.1", (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_rwlock_wrlock, "GLIBC_2.1", (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_rwlock_unlock, "GLIBC_2.1", (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_create, "GLIBC_2.1",
       (pthread_t * thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument),
       (thread, attributes, start, argument))
MK_PIN(int, pthread_join, "GLIBC_2.0", (pthread_t thread, void** result), (thread, result))
MK_PIN(int, pthread_detach, "GLIBC_2.0", (pthread_t thread), (thread))
MK_PIN(int, pthread_sigmask, "GLIBC_2.0", (int how, const sigset_t* set, sigset_t* previous), (how, set, previous))
MK_PIN(void*, dlopen, "GLIBC_2.1", (const char* file, int mode), (file, mode))
MK_PIN(void*, dlsym, "GLIBC_2.0", (void* handle, const char* name), (handle, name))
MK_PIN(int, dlclose, "GLIBC_2.0", (void* handle), (handle))
MK_PIN(char*, dlerror, "GLIBC_2.0", (void), ())
MK_PIN(int, dladdr, "GLIBC_2.0", (const void* address, Dl_info* info), (address, info))
MK_OWN(__libc_single_threaded)
MK_OWN(_dl_find_object)
MK_OWN(getentropy)
MK_OWN(arc4random)
MK_OWN(fcntl)
MK_OWN(fcntl64)
MK_OWN(stat)
MK_OWN(fstat)
MK_OWN(lstat)
MK_OWN(stat64)
MK_OWN(fstat64)
MK_OWN(lstat64)
