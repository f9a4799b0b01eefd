// x86_64: every symbol pinned here still has its first version, GLIBC_2.2.5, but those named
// below, which came later (MK_X86_64_name is "~, version": the second of the pair is taken).
#define MK_X86_64_SECOND(first, second, ...) second
#define MK_X86_64_PICK(...) MK_X86_64_SECOND(__VA_ARGS__, "GLIBC_2.2.5", ~)
#define MK_GLIBC_VERSION(name) MK_X86_64_PICK(MK_X86_64_##name)
#define MK_STAT_LAYOUT 1  // _STAT_VER of glibc's headers before 2.33

#define MK_X86_64_pthread_condattr_setclock ~, "GLIBC_2.3.3"
