// The add-in library as the host loads it: its five exports, and the test flavour's hooks.
#pragma once

#include "host_abi.h"
#include "text.h"

namespace mkhost {

// The decorated name of `unsigned long Get()` as the platform's compilers give it.
#if defined(_WIN32)
#define MKHOST_GET_SYMBOL "?Get@@YAKXZ"
#else
#define MKHOST_GET_SYMBOL "_Z3Getv"
#endif

struct AddInLibrary {
    void* handle = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    DestroyObjectFn destroyObject = nullptr;
    GetClassNamesFn getClassNames = nullptr;
    SetPlatformCapabilitiesFn setPlatformCapabilities = nullptr;
    GetFn get = nullptr;
    SetTestHooksFn setTestHooks = nullptr;  // only in the test flavour
    SetTestTimeoutsFn setTestTimeouts = nullptr;  // only in the test flavour

    // Loads it and looks up every export; error tells what failed.
    bool Load(const char* path, Text* error);
    void Unload();
    // The names found, in export order ("GetClassObject DestroyObject ... Get MkSetTestHooks MkSetTestTimeouts").
    void DescribeExports(Text* out) const;
    bool Complete() const { return getClassObject && destroyObject && getClassNames && setPlatformCapabilities && get; }
};

}  // namespace mkhost
