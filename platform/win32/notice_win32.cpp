// The error notice: a message box where someone can see it, standard error elsewhere.
#include <windows.h>

#include "../platform.h"

namespace mk {
namespace platform {

namespace {

// False only when the process's window station says it is not visible; unknown counts as visible.
bool OnVisibleWindowStation() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    if (!station || !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof(flags), &needed)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

void RealErrorNotice(const char* text) {
    if (OnVisibleWindowStation()) {
        MessageBoxA(nullptr, text, "Error", MB_ICONERROR);
    } else {
        WriteErrorNotice(text);  // nobody could see or close a box there
    }
}

}  // namespace platform
}  // namespace mk
