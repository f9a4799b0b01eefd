// The ANSI code page: the system's own conversions with CP_ACP.
#include <windows.h>

#include "../platform.h"

namespace mk {
namespace platform {

int AnsiToWide(const char* source, WCHAR_T* target, int targetUnits) {
    return MultiByteToWideChar(CP_ACP, 0, source, -1, target, targetUnits);
}

int WideToAnsi(const WCHAR_T* source, char* target, int targetBytes) {
    return WideCharToMultiByte(CP_ACP, 0, source, -1, target, targetBytes, nullptr, nullptr);
}

#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x80
#endif

// Under the UTF-8 code page (which takes neither WC_NO_BEST_FIT_CHARS nor the used-default
// flag) only an unpaired surrogate has no form, and the conversion then fails.
int WideToAnsiExact(const WCHAR_T* source, char* target, int targetBytes, bool* lost) {
    int written;
    if (GetACP() == CP_UTF8) {
        written = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, source, -1, target, targetBytes, nullptr, nullptr);
        *lost = written <= 0;
    } else {
        BOOL usedDefault = FALSE;
        written =
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, -1, target, targetBytes, nullptr, &usedDefault);
        *lost = written <= 0 || usedDefault;
    }
    return written;
}

unsigned AnsiCodePage() { return GetACP(); }

}  // namespace platform
}  // namespace mk
