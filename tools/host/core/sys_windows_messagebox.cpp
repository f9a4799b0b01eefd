// Finding, reading and closing a message box on Windows. user32 is loaded on first use, so
// a host run that watches no message box needs no display.
#include "sys.h"
#include "text.h"
#include "win_api.h"

namespace mkhost {
namespace sys {

namespace {

// Works on message boxes through user32 functions looked up at run time. The public functions that
// need user32 go through LoadUser32 first, which fills one shared table of pointers. A watcher
// finds a box by caption with FindTopWindow, hands the window to ReadMessageBox, which gathers
// text and icon by visiting the box's child windows, and then to CloseMessageBox. ShowErrorBox
// puts up a box for such a watcher to find.
typedef win::BOOL(WINAPI* EnumChildProc)(void* window, win::LPARAM data);

struct User32 {
    void*(WINAPI* FindWindowExA)(void* parent, void* after, const char* className, const char* caption);
    win::DWORD(WINAPI* GetWindowThreadProcessId)(void* window, win::DWORD* process);
    win::BOOL(WINAPI* EnumChildWindows)(void* parent, EnumChildProc proc, win::LPARAM data);
    int(WINAPI* GetClassNameW)(void* window, wchar_t* name, int capacity);
    int(WINAPI* GetWindowTextW)(void* window, wchar_t* text, int capacity);
    win::LRESULT(WINAPI* SendMessageW)(void* window, unsigned message, win::WPARAM w, win::LPARAM l);
    win::BOOL(WINAPI* PostMessageW)(void* window, unsigned message, win::WPARAM w, win::LPARAM l);
    void*(WINAPI* LoadIconW)(void* instance, const wchar_t* name);
    int(WINAPI* MessageBoxA)(void* owner, const char* text, const char* caption, unsigned style);
};

User32 user32;
bool user32Loaded = false;

// All or nothing: the flag is set only when each of the nine pointers was found, so callers
// needn't test them one by one. After a failure the next call tries again. The module is never
// unloaded, which keeps the pointers good.
bool LoadUser32() {
    if (user32Loaded) {
        return true;
    }
    static const wchar_t kName[] = L"user32.dll";
    win::HANDLE module = LoadLibraryW(kName);
    if (!module) {
        return false;
    }
    user32.FindWindowExA = reinterpret_cast<decltype(user32.FindWindowExA)>(GetProcAddress(module, "FindWindowExA"));
    user32.GetWindowThreadProcessId =
        reinterpret_cast<decltype(user32.GetWindowThreadProcessId)>(GetProcAddress(module, "GetWindowThreadProcessId"));
    user32.EnumChildWindows =
        reinterpret_cast<decltype(user32.EnumChildWindows)>(GetProcAddress(module, "EnumChildWindows"));
    user32.GetClassNameW = reinterpret_cast<decltype(user32.GetClassNameW)>(GetProcAddress(module, "GetClassNameW"));
    user32.GetWindowTextW = reinterpret_cast<decltype(user32.GetWindowTextW)>(GetProcAddress(module, "GetWindowTextW"));
    user32.SendMessageW = reinterpret_cast<decltype(user32.SendMessageW)>(GetProcAddress(module, "SendMessageW"));
    user32.PostMessageW = reinterpret_cast<decltype(user32.PostMessageW)>(GetProcAddress(module, "PostMessageW"));
    user32.LoadIconW = reinterpret_cast<decltype(user32.LoadIconW)>(GetProcAddress(module, "LoadIconW"));
    user32.MessageBoxA = reinterpret_cast<decltype(user32.MessageBoxA)>(GetProcAddress(module, "MessageBoxA"));
    user32Loaded = user32.MessageBoxA && user32.FindWindowExA && user32.GetWindowThreadProcessId &&
                   user32.EnumChildWindows && user32.GetClassNameW && user32.GetWindowTextW && user32.SendMessageW &&
                   user32.PostMessageW && user32.LoadIconW;
    return user32Loaded;
}

const unsigned kStmGetIcon = 0x0171;
const unsigned kWmCommand = 0x0111;
const win::WPARAM kIdOk = 1;
const uintptr_t kIdiHand = 32513;

// What the static controls of a message box show: the first text, and any icon.
struct BoxContent {
    Text text;
    void* icon = nullptr;
};

// Called by EnumChildWindows for each child window; returning 1 asks for the next, so the visit
// goes on even after text and icon are found.
win::BOOL WINAPI VisitChild(void* window, win::LPARAM data) {
    BoxContent& content = *reinterpret_cast<BoxContent*>(data);
    wchar_t className[32] = {};
    user32.GetClassNameW(window, className, 32);
    static const char kStatic[] = "static";
    bool isStatic = true;
    // Seven characters take in the closing zero, so a longer name such as "Statics" fails.
    // Capitals are lowered first: 'S' is 83, and 83 + 32 gives 's'. If the name can't be read, the
    // zeroed buffer doesn't match.
    for (int i = 0; i < 7; ++i) {
        wchar_t c = className[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<wchar_t>(c + 32);
        }
        isStatic = isStatic && c == static_cast<wchar_t>(kStatic[i]);
    }
    if (!isStatic) {
        return 1;
    }
    void* icon = reinterpret_cast<void*>(user32.SendMessageW(window, kStmGetIcon, 0, 0));
    // The first icon wins, as the first non-empty text does below, so later controls can't replace
    // them.
    if (icon && !content.icon) {
        content.icon = icon;
    }
    wchar_t text[512] = {};
    int length = user32.GetWindowTextW(window, text, 512);
    if (length > 0 && content.text.Size() == 0) {
        content.text.AppendUtf16(reinterpret_cast<const HChar*>(text), static_cast<size_t>(length));
    }
    return 1;
}

}  // namespace

bool MessageBoxesSupported() { return LoadUser32(); }

// Only this process's windows: other test runs in the same Wine session have their own boxes.
void* FindTopWindow(const char* caption) {
    if (!LoadUser32()) {
        return nullptr;
    }
    win::DWORD self = GetCurrentProcessId();
    void* window = nullptr;
    // Each search starts after the window found last, so boxes of other processes with the same
    // caption are stepped over. Null starts at the first top window and also ends the loop.
    while ((window = user32.FindWindowExA(nullptr, window, nullptr, caption)) != nullptr) {
        win::DWORD owner = 0;
        user32.GetWindowThreadProcessId(window, &owner);
        if (owner == self) {
            return window;
        }
    }
    return nullptr;
}

bool ReadMessageBox(void* window, char* text, size_t capacity, bool* errorIcon) {
    if (!LoadUser32() || capacity == 0) {
        return false;
    }
    BoxContent content;
    // EnumChildWindows returns after the last visit, so passing the address of a local is fine.
    user32.EnumChildWindows(window, VisitChild, reinterpret_cast<win::LPARAM>(&content));
    // With a null instance this gives the system's shared icon, whose handle is the same on each
    // load; that is why comparing handles is enough to know the error icon.
    void* handIcon = user32.LoadIconW(nullptr, reinterpret_cast<const wchar_t*>(kIdiHand));
    *errorIcon = content.icon && content.icon == handIcon;
    // Cut to leave a byte for the zero: 25 bytes of text with capacity 10 give 9 bytes and the
    // zero.
    size_t size = content.text.Size() < capacity - 1 ? content.text.Size() : capacity - 1;
    CopyBytes(text, content.text.Data(), size);
    text[size] = 0;
    // A box without text counts as not read, though errorIcon and an empty text have been stored
    // by then.
    return size > 0;
}

void CloseMessageBox(void* window) {
    if (LoadUser32()) {
        // Sends what a press of OK would send. Posting doesn't wait for the box's thread, so the
        // box may still be there when this returns.
        user32.PostMessageW(window, kWmCommand, kIdOk, 0);
    }
}

bool ShowErrorBox(const char* text) {
    const unsigned kIconError = 0x10;
    // MessageBoxA returns only once the box is closed, so whatever is to find and close it has to
    // run on another thread. Zero means it could not be shown.
    return LoadUser32() && user32.MessageBoxA(nullptr, text, "Error", kIconError) != 0;
}

}  // namespace sys
}  // namespace mkhost
