// Standard output for the usage text (the core writes only to the results channel).
#include "runner.h"

#if defined(_WIN32)
#include "core/win_api.h"
#else
#include <unistd.h>
#endif

namespace mkhost {

void PrintToStandardOutput(const char* text) {
    size_t size = Length(text);
#if defined(_WIN32)
    const win::DWORD kStdOutputHandle = static_cast<win::DWORD>(-11);
    win::DWORD written = 0;
    WriteFile(GetStdHandle(kStdOutputHandle), text, static_cast<win::DWORD>(size), &written, nullptr);
#else
    while (size > 0) {
        ssize_t written = write(1, text, size);
        if (written <= 0) {
            return;
        }
        text += written;
        size -= static_cast<size_t>(written);
    }
#endif
}

}  // namespace mkhost
