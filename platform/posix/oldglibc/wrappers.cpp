// Lets a library or program built against a new glibc load on glibc 2.17: the wrapped symbols
// of pins.h call the version the architecture's table names, or ours below.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdarg.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "versions.h"

#define MK_PIN(result, name, parameters, arguments)                        \
    extern "C" result mk_old_##name parameters;                            \
    __asm__(".symver mk_old_" #name "," #name "@" MK_GLIBC_VERSION(name)); \
    extern "C" result __wrap_##name parameters { return mk_old_##name arguments; }
#define MK_OWN(name)
#include "pins.h"
#undef MK_PIN
#undef MK_OWN

// The C++ runtime skips atomic reference counts when this says one thread: never say so.
extern "C" {
char __wrap___libc_single_threaded = 0;
}

namespace {

struct ObjectSearch {
    uintptr_t pc;
    dl_find_object* result;
    bool found;
};

// The unwinder's question (which object holds pc, where is its .eh_frame_hdr) answered from
// the program headers, as the unwinder itself did before glibc 2.35.
int VisitObject(dl_phdr_info* info, size_t, void* data) {
    ObjectSearch* search = static_cast<ObjectSearch*>(data);
    uintptr_t start = UINTPTR_MAX, end = 0;
    bool holds = false;
    const ElfW(Phdr)* ehFrame = nullptr;
    const ElfW(Phdr)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        uintptr_t from = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            if (from < start) start = from;
            if (from + header.p_memsz > end) end = from + header.p_memsz;
            if (search->pc >= from && search->pc < from + header.p_memsz) holds = true;
        } else if (header.p_type == PT_GNU_EH_FRAME) {
            ehFrame = &header;
        } else if (header.p_type == PT_DYNAMIC) {
            dynamic = &header;
        }
    }
    if (!holds) return 0;
    dl_find_object* result = search->result;
    result->dlfo_flags = 0;
    result->dlfo_map_start = reinterpret_cast<void*>(start);
    result->dlfo_map_end = reinterpret_cast<void*>(end);
    result->dlfo_link_map = nullptr;
    result->dlfo_eh_frame = ehFrame ? reinterpret_cast<void*>(info->dlpi_addr + ehFrame->p_vaddr) : nullptr;
#if DLFO_STRUCT_HAS_EH_DBASE
    // i386 addresses some unwind data from the object's GOT (DT_PLTGOT, relocated by the loader).
    result->dlfo_eh_dbase = nullptr;
    if (dynamic) {
        for (const ElfW(Dyn)* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic->p_vaddr);
             entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_PLTGOT) result->dlfo_eh_dbase = reinterpret_cast<void*>(entry->d_un.d_ptr);
        }
    }
#else
    (void)dynamic;
#endif
    search->found = true;
    return 1;
}

}  // namespace

extern "C" int __wrap__dl_find_object(void* pc, dl_find_object* result) {
    ObjectSearch search = {reinterpret_cast<uintptr_t>(pc), result, false};
    dl_iterate_phdr(VisitObject, &search);
    return search.found ? 0 : -1;
}

// getentropy's contract (at most 256 bytes, all or -1) over the kernel's getrandom.
extern "C" int __wrap_getentropy(void* buffer, size_t length) {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    unsigned char* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        long got = syscall(SYS_getrandom, at, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        at += got;
        length -= static_cast<size_t>(got);
    }
    return 0;
}

// Like glibc's own, it cannot fail: a kernel without getrandom gets /dev/urandom, else abort.
extern "C" uint32_t __wrap_arc4random(void) {
    uint32_t value;
    if (__wrap_getentropy(&value, sizeof value) == 0) return value;
    int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        ssize_t got = read(file, &value, sizeof value);
        close(file);
        if (got == static_cast<ssize_t>(sizeof value)) return value;
    }
    abort();
}

// stat and its kin are functions of glibc's own since 2.33; before, the headers made them calls
// of __xstat and its kin with the layout of struct stat, which every glibc still has.

extern "C" {
int mk_old_xstat(int version, const char* path, struct stat* out);
int mk_old_fxstat(int version, int file, struct stat* out);
int mk_old_lxstat(int version, const char* path, struct stat* out);
int mk_old_xstat64(int version, const char* path, struct stat64* out);
int mk_old_fxstat64(int version, int file, struct stat64* out);
int mk_old_lxstat64(int version, const char* path, struct stat64* out);
}
__asm__(".symver mk_old_xstat,__xstat@" MK_GLIBC_VERSION(__xstat));
__asm__(".symver mk_old_fxstat,__fxstat@" MK_GLIBC_VERSION(__fxstat));
__asm__(".symver mk_old_lxstat,__lxstat@" MK_GLIBC_VERSION(__lxstat));
__asm__(".symver mk_old_xstat64,__xstat64@" MK_GLIBC_VERSION(__xstat64));
__asm__(".symver mk_old_fxstat64,__fxstat64@" MK_GLIBC_VERSION(__fxstat64));
__asm__(".symver mk_old_lxstat64,__lxstat64@" MK_GLIBC_VERSION(__lxstat64));

extern "C" int __wrap_stat(const char* path, struct stat* out) { return mk_old_xstat(MK_STAT_LAYOUT, path, out); }
extern "C" int __wrap_fstat(int file, struct stat* out) { return mk_old_fxstat(MK_STAT_LAYOUT, file, out); }
extern "C" int __wrap_lstat(const char* path, struct stat* out) { return mk_old_lxstat(MK_STAT_LAYOUT, path, out); }
extern "C" int __wrap_stat64(const char* path, struct stat64* out) { return mk_old_xstat64(MK_STAT_LAYOUT, path, out); }
extern "C" int __wrap_fstat64(int file, struct stat64* out) { return mk_old_fxstat64(MK_STAT_LAYOUT, file, out); }
extern "C" int __wrap_lstat64(const char* path, struct stat64* out) {
    return mk_old_lxstat64(MK_STAT_LAYOUT, path, out);
}

// glibc 2.28 added fcntl64, which its headers call for fcntl under 64-bit file offsets, and on
// i386 gave fcntl itself a new version (for the open-file-description locks); the old fcntl
// takes the same commands this library uses. Its third argument, an int or a pointer, goes on
// as one machine word either way.
extern "C" int mk_old_fcntl(int file, int command, ...);
__asm__(".symver mk_old_fcntl,fcntl@" MK_GLIBC_VERSION(fcntl));

static int OldFcntl(int file, int command, va_list arguments) {
    return mk_old_fcntl(file, command, va_arg(arguments, void*));
}

extern "C" int __wrap_fcntl(int file, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    int result = OldFcntl(file, command, arguments);
    va_end(arguments);
    return result;
}

// i386 OpenSSL's archive calls fcntl64: the same call.
extern "C" int __wrap_fcntl64(int file, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    int result = OldFcntl(file, command, arguments);
    va_end(arguments);
    return result;
}
