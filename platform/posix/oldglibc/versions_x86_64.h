// x86_64: every symbol pinned here still has its first version, GLIBC_2.2.5.
#define MK_GLIBC_VERSION(name) "GLIBC_2.2.5"
#define MK_STAT_LAYOUT 1  // _STAT_VER of glibc's headers before 2.33
