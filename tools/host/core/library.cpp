// Loading the add-in library and finding its exports.
#include "library.h"

#include "sys.h"

namespace mkhost {

// True means only that the library was loaded. A missing export leaves its pointer null, and
// HostMain asks Complete() before it runs the script.
bool AddInLibrary::Load(const char* path, Text* error) {
    handle = sys::LoadLibrary(path);
    if (!handle) {
        error->Append("cannot load ").Append(path).Append(": ").Append(sys::LibraryError());
        return false;
    }
    // The casts are unchecked: a typedef that differs from the real export still builds and goes
    // wrong only when called.
    getClassObject = reinterpret_cast<GetClassObjectFn>(sys::FindSymbol(handle, "GetClassObject"));
    destroyObject = reinterpret_cast<DestroyObjectFn>(sys::FindSymbol(handle, "DestroyObject"));
    getClassNames = reinterpret_cast<GetClassNamesFn>(sys::FindSymbol(handle, "GetClassNames"));
    setPlatformCapabilities =
        reinterpret_cast<SetPlatformCapabilitiesFn>(sys::FindSymbol(handle, "SetPlatformCapabilities"));
    // The symbol's name comes from a macro, while DescribeExports lists it as plain "Get".
    get = reinterpret_cast<GetFn>(sys::FindSymbol(handle, MKHOST_GET_SYMBOL));
    setTestHooks = reinterpret_cast<SetTestHooksFn>(sys::FindSymbol(handle, "MkSetTestHooks"));
    setTestTimeouts = reinterpret_cast<SetTestTimeoutsFn>(sys::FindSymbol(handle, "MkSetTestTimeouts"));
    return true;
}

// The reset drops the function pointers along with the handle, as they would point into unmapped
// code; a second call then unloads nothing.
void AddInLibrary::Unload() {
    if (handle) {
        sys::UnloadLibrary(handle);
    }
    *this = AddInLibrary();
}

// Appends to out in a fixed order and leaves out what is absent, for example "exports
// GetClassObject Get". With nothing found the word "exports" stands alone.
void AddInLibrary::DescribeExports(Text* out) const {
    struct Entry {
        const char* name;
        bool present;
    };
    const Entry entries[] = {
        {"GetClassObject", getClassObject != nullptr},
        {"DestroyObject", destroyObject != nullptr},
        {"GetClassNames", getClassNames != nullptr},
        {"SetPlatformCapabilities", setPlatformCapabilities != nullptr},
        {"Get", get != nullptr},
        {"MkSetTestHooks", setTestHooks != nullptr},
        {"MkSetTestTimeouts", setTestTimeouts != nullptr},
    };
    out->Append("exports");
    for (const Entry& entry : entries) {
        if (entry.present) {
            out->AppendChar(' ').Append(entry.name);
        }
    }
}

}  // namespace mkhost
