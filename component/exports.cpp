// The library's exports: how the host creates, names and destroys components.
#include <cstdint>
#include <new>

#include "../platform/platform.h"
#include "addin_native.h"

#if defined(_WIN32)
#define MK_EXPORT
#else
#define MK_EXPORT __attribute__((visibility("default")))
#endif

namespace {

int32_t platformCapabilities = eAppCapabilitiesInvalid;
WCHAR_T classNamesText[13];  // "CAddInNative", filled on first use, kept until the library is unloaded
const WCHAR_T* classNames = nullptr;

}  // namespace

extern "C" MK_EXPORT long GetClassObject(const WCHAR_T* /*wsName*/, IComponentBase** pInterface) {
    if (!pInterface || *pInterface) {
        return 0;
    }
    CAddInNative* component = nullptr;
    try {
        component = new (std::nothrow) CAddInNative();
    } catch (...) {
        component = nullptr;
    }
    *pInterface = component;
    if (!component) {
        return 0;
    }
    // The host only tests the result against zero; on Win64 long keeps the low 32 bits alone.
    long result = static_cast<long>(reinterpret_cast<uintptr_t>(component));
    return result != 0 ? result : 1;
}

extern "C" MK_EXPORT long DestroyObject(IComponentBase** pInterface) {
    if (!pInterface || !*pInterface) {
        return -1;
    }
    try {
        DestroyComponent(*pInterface);
    } catch (...) {
    }
    *pInterface = nullptr;
    return 0;
}

extern "C" MK_EXPORT const WCHAR_T* GetClassNames() {
    if (!classNames) {
        static const char kNames[] = "CAddInNative";
        static_assert(sizeof(kNames) == sizeof(classNamesText) / sizeof(WCHAR_T), "class names size");
        for (size_t i = 0; i < sizeof(kNames); ++i) {
            classNamesText[i] = static_cast<WCHAR_T>(kNames[i]);
        }
        classNames = classNamesText;
    }
    return classNames;
}

extern "C" MK_EXPORT AppCapabilities SetPlatformCapabilities(const AppCapabilities capabilities) {
    platformCapabilities = capabilities;
    return eAppCapabilities1;
}

#if defined(_WIN32)
// Exported as ?Get@@YAKXZ (MSVC's name of `unsigned long __cdecl Get(void)`) by the .def file.
extern "C" unsigned long MkGetVolumeSerial() { return mk::platform::CurrentVolumeSerial(); }

extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) { return 1; }
#else
// The volume serial of the current directory; g++ exports it as _Z3Getv.
MK_EXPORT unsigned long Get() { return mk::platform::CurrentVolumeSerial(); }
#endif

#if defined(MK_TEST_HOOKS)
// Test builds only: lets a host program replace the waits and the notice.
extern "C" MK_EXPORT void MkSetTestHooks(mk::platform::WaitFunction wait, mk::platform::NoticeFunction notice) {
    mk::platform::SetWaitHook(wait);
    mk::platform::SetNoticeHook(notice);
}

// Test builds only: shorter connect and silence time-outs, in milliseconds; 0 restores a default.
extern "C" MK_EXPORT void MkSetTestTimeouts(unsigned connectMilliseconds, unsigned silenceMilliseconds) {
    mk::platform::SetSocketTimeouts(connectMilliseconds, silenceMilliseconds);
}
#endif
