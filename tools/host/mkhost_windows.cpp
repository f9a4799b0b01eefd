// The Windows host program, built as an MSVC-ABI program with no C runtime: its entry point,
// its command line, and the few runtime pieces the compiler expects.
#include "core/host_main.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/win_api.h"

extern "C" {

int _fltused = 0;

// Byte loops through volatile pointers, so the compiler cannot turn them back into calls.
void* memset(void* target, int value, size_t size) {
    volatile unsigned char* t = static_cast<unsigned char*>(target);
    while (size--) {
        *t++ = static_cast<unsigned char>(value);
    }
    return target;
}

void* memcpy(void* target, const void* source, size_t size) {
    volatile unsigned char* t = static_cast<unsigned char*>(target);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    while (size--) {
        *t++ = *s++;
    }
    return target;
}

void* memmove(void* target, const void* source, size_t size) {
    volatile unsigned char* t = static_cast<unsigned char*>(target);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    if (t < s) {
        while (size--) {
            *t++ = *s++;
        }
    } else {
        while (size--) {
            t[size] = s[size];
        }
    }
    return target;
}

int memcmp(const void* a, const void* b, size_t size) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < size; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

int _purecall() {
    static const char kText[] = "mkhost: pure virtual call\n";
    win::DWORD written;
    WriteFile(GetStdHandle(win::kStdErrorHandle), kText, sizeof(kText) - 1, &written, nullptr);
    ExitProcess(3);
}

}  // extern "C"

void* operator new(size_t size) { return mkhost::sys::Allocate(size); }
void* operator new[](size_t size) { return mkhost::sys::Allocate(size); }
void operator delete(void* block) noexcept { mkhost::sys::Free(block); }
void operator delete[](void* block) noexcept { mkhost::sys::Free(block); }
void operator delete(void* block, size_t) noexcept { mkhost::sys::Free(block); }
void operator delete[](void* block, size_t) noexcept { mkhost::sys::Free(block); }

namespace {

// Splits the command line as the Microsoft C runtime does (quotes group; 2n backslashes
// before a quote give n and the quote counts; 2n+1 give n and a literal quote).
int SplitCommandLine(const wchar_t* line, char** argv, int capacity) {
    int argc = 0;
    const wchar_t* p = line;
    while (*p && argc < capacity) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (!*p) {
            break;
        }
        mkhost::Text arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            size_t slashes = 0;
            while (*p == '\\') {
                ++slashes;
                ++p;
            }
            if (*p == '"') {
                for (size_t i = 0; i < slashes / 2; ++i) {
                    arg.AppendChar('\\');
                }
                if (slashes % 2) {
                    arg.AppendChar('"');
                } else {
                    quoted = !quoted;
                }
                ++p;
                continue;
            }
            for (size_t i = 0; i < slashes; ++i) {
                arg.AppendChar('\\');
            }
            if (*p && (quoted || (*p != ' ' && *p != '\t'))) {
                const char16_t unit = static_cast<char16_t>(*p);
                arg.AppendUtf16(&unit, 1);
                ++p;
            }
        }
        char* copy = static_cast<char*>(mkhost::sys::Allocate(arg.Size() + 1));
        mkhost::CopyBytes(copy, arg.Data(), arg.Size() + 1);
        argv[argc++] = copy;
    }
    return argc;
}

}  // namespace

extern "C" void mainCRTStartup() {
    char* argv[64];
    int argc = SplitCommandLine(GetCommandLineW(), argv, 63);
    argv[argc] = nullptr;
    ExitProcess(static_cast<unsigned>(mkhost::HostMain(argc, argv)));
}
