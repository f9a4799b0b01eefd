// A program's start on glibc 2.17 and later: since glibc 2.34 the start code (crt1.o) leaves
// running the program's own constructors to __libc_start_main, which an older glibc does not
// do; so the old __libc_start_main is called with a function that runs them, as crt1.o did.
#include "versions.h"

typedef void (*Constructor)(int, char**, char**);

extern "C" {
extern Constructor __init_array_start[] __attribute__((visibility("hidden")));
extern Constructor __init_array_end[] __attribute__((visibility("hidden")));
void _init(void);

int mk_old_libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, Constructor init,
                           void (*fini)(void), void (*loaderFini)(void), void* stackEnd);
__asm__(".symver mk_old_libc_start_main,__libc_start_main@" MK_GLIBC_VERSION(__libc_start_main));
}

// What crt1.o's __libc_csu_init did (the loader runs the pre-init array itself).
static void RunConstructors(int argc, char** argv, char** environment) {
    _init();
    for (Constructor* at = __init_array_start; at != __init_array_end; ++at) (*at)(argc, argv, environment);
}

extern "C" int __wrap___libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, Constructor init,
                                        void (*fini)(void), void (*loaderFini)(void), void* stackEnd) {
    return mk_old_libc_start_main(main, argc, argv, init ? init : RunConstructors, fini, loaderFini, stackEnd);
}
