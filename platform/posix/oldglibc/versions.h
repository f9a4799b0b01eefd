// The symbol versions the wrappers bind to, from the table of the architecture being built:
// MK_GLIBC_VERSION(name) is the version the name had before glibc 2.34 moved or added it, and
// MK_STAT_LAYOUT the struct stat layout number that __xstat and its kin take.
#pragma once

#if defined(__x86_64__)
#include "versions_x86_64.h"
#elif defined(__i386__)
#include "versions_i386.h"
#elif defined(__aarch64__)
#include "versions_aarch64.h"
#else
#error "the old glibc symbol versions of this architecture are not known"
#endif
