/*
 * Measures, compares and copies zero-terminated 16-bit texts; both copy directions end in one
 * routine that allocates when needed and fills.
 */
#include "host_strings.h"

#include <new>
#include <string>

namespace mk {
namespace component {

const WCHAR_T kExtensionName[] = MK_TEXT("MK");

uint32_t HostStringLength(const WCHAR_T* text) {
    return text ? static_cast<uint32_t>(std::char_traits<WCHAR_T>::length(text)) : 0;
}

bool HostStringsEqual(const WCHAR_T* a, const WCHAR_T* b) {
    if (!a || !b) {
        // Two nulls are equal; a null and an empty text are not.
        return a == b;
    }
    for (;; ++a, ++b) {
        if (*a != *b) {
            return false;
        }
        // A shorter text already differs at its terminator, so neither is read past its end.
        if (*a == 0) {
            return true;
        }
    }
}

uint32_t CopyToHostString(WCHAR_T** destination, const WCHAR_T* source, uint32_t count) {
    if (!destination || !source) {
        return 0;
    }
    if (count == 0) {
        // "MK" gives 2 + 1 = 3, the terminator included.
        count = HostStringLength(source) + 1;
    }
    // A block passed in is reused and must have room for count units.
    if (!*destination) {
        *destination = new (std::nothrow) WCHAR_T[count];
        if (!*destination) {
            return 0;
        }
    }
    WCHAR_T* target = *destination;
    for (uint32_t i = 0; i < count; ++i) {
        target[i] = 0;
    }
    // Stops at the source's terminator, so a larger count leaves the zeros after it.
    for (uint32_t i = 0; i < count && source[i]; ++i) {
        target[i] = source[i];
    }
    return count;
}

uint32_t CopyFromHostString(WCHAR_T** destination, const WCHAR_T* source) {
    if (!destination || !source) {
        return 0;
    }
    // Allocates only if *destination is null on entry.
    return CopyToHostString(destination, source, HostStringLength(source) + 1);
}

}  // namespace component
}  // namespace mk
