// Copying 16-bit texts to and from the host, and the extension's name.
#pragma once

#include <cstdint>

#include "../include/types.h"

namespace mk {
namespace component {

extern const WCHAR_T kExtensionName[];  // "MK"

uint32_t HostStringLength(const WCHAR_T* text);  // units before the terminator
bool HostStringsEqual(const WCHAR_T* a, const WCHAR_T* b);  // exact, unit by unit

// Fills *destination (allocating count units from our heap when it is null) with source,
// zero-filled and terminated; a count of 0 means the source's length plus one.
// Answers the units written, 0 when nothing could be written.
uint32_t CopyToHostString(WCHAR_T** destination, const WCHAR_T* source, uint32_t count);
// A new block of our heap holding a copy of source; the caller frees it with delete[].
uint32_t CopyFromHostString(WCHAR_T** destination, const WCHAR_T* source);

}  // namespace component
}  // namespace mk
