// Standard output taken away or given anew, as hosts do.
#include "sys.h"
#include "text.h"
#include "win_api.h"

namespace mkhost {
namespace sys {

namespace {

typedef void*(__cdecl* IobFunction)();
typedef void*(__cdecl* ReopenFunction)(const wchar_t* path, const wchar_t* mode, void* stream);

// msvcrt's FILE: three pointers and five ints, in order.
const size_t kFileSize = sizeof(void*) == 8 ? 48 : 32;

}  // namespace

void DropStandardOutput() { SetStdHandle(win::kStdOutputHandle, nullptr); }

void CloseStandardOutput() { CloseHandle(GetStdHandle(win::kStdOutputHandle)); }

bool ReopenStandardOutput(const char* path) {
    win::HANDLE runtime = LoadLibraryW(L"msvcrt.dll");
    if (!runtime) {
        return false;
    }
    IobFunction files = reinterpret_cast<IobFunction>(GetProcAddress(runtime, "__iob_func"));
    ReopenFunction reopen = reinterpret_cast<ReopenFunction>(GetProcAddress(runtime, "_wfreopen"));
    if (!files || !reopen) {
        return false;
    }
    WideText wide;
    wide.AppendUtf8(path, Length(path));
    void* output = static_cast<char*>(files()) + kFileSize;  // stdout, the second of stdin, stdout, stderr
    return reopen(reinterpret_cast<const wchar_t*>(wide.Data()), L"w", output) != nullptr;
}

}  // namespace sys
}  // namespace mkhost
