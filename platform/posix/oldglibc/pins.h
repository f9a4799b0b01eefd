// The glibc symbols whose default version is newer than the oldest glibc the Linux programs
// load on (GLIBC_2.17); every name below is linked with -Wl,--wrap=name (OldGlibc.cmake reads
// this file), so references from the C++ runtime's archives are caught as well as ours.
//   MK_PIN(result, name, (parameters), (arguments)): calls the name's old version, which the
//   architecture's table gives (versions_x86_64.h, versions_i386.h, versions_aarch64.h).
//   MK_OWN(name): wrappers.cpp writes the wrapper itself (there is no old version, or the call
//   is one MK_PIN cannot pass on).
// tests/glibc/check_glibc_versions.py names any symbol that still needs a newer version.
MK_PIN(int, pthread_once, (pthread_once_t * once, void (*init)(void)), (once, init))
MK_PIN(int, __pthread_key_create, (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
MK_PIN(int, pthread_key_create, (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
MK_PIN(int, pthread_key_delete, (pthread_key_t key), (key))
MK_PIN(void*, pthread_getspecific, (pthread_key_t key), (key))
MK_PIN(int, pthread_setspecific, (pthread_key_t key, const void* value), (key, value))
MK_PIN(int, pthread_mutex_trylock, (pthread_mutex_t * mutex), (mutex))
MK_PIN(int, pthread_mutexattr_init, (pthread_mutexattr_t * attributes), (attributes))
MK_PIN(int, pthread_mutexattr_settype, (pthread_mutexattr_t * attributes, int type), (attributes, type))
MK_PIN(int, pthread_mutexattr_destroy, (pthread_mutexattr_t * attributes), (attributes))
MK_PIN(int, pthread_rwlock_init, (pthread_rwlock_t * lock, const pthread_rwlockattr_t* attributes), (lock, attributes))
MK_PIN(int, pthread_rwlock_destroy, (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_rwlock_unlock, (pthread_rwlock_t * lock), (lock))
MK_PIN(int, pthread_create,
       (pthread_t * thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument),
       (thread, attributes, start, argument))
MK_PIN(int, pthread_attr_setstacksize, (pthread_attr_t * attributes, size_t size), (attributes, size))
MK_PIN(int, pthread_condattr_setclock, (pthread_condattr_t * attributes, clockid_t clock), (attributes, clock))
MK_PIN(int, pthread_join, (pthread_t thread, void** result), (thread, result))
MK_PIN(int, pthread_detach, (pthread_t thread), (thread))
MK_PIN(int, pthread_sigmask, (int how, const sigset_t* set, sigset_t* previous), (how, set, previous))
MK_PIN(void*, dlopen, (const char* file, int mode), (file, mode))
MK_PIN(void*, dlsym, (void* handle, const char* name), (handle, name))
MK_PIN(int, dlclose, (void* handle), (handle))
MK_PIN(char*, dlerror, (void), ())
MK_PIN(int, dladdr, (const void* address, Dl_info* info), (address, info))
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
