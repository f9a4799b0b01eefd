// aarch64: glibc's first version here is GLIBC_2.17, and every symbol pinned here has it.
#define MK_GLIBC_VERSION(name) "GLIBC_2.17"
#define MK_STAT_LAYOUT 0  // _STAT_VER of glibc's headers before 2.33
