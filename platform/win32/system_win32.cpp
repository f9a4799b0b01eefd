// Lock, COM, waits, volume serial and locale: each the Windows API call of the same purpose.
#include <windows.h>
#include <objbase.h>

#include <clocale>

#include "../platform.h"

namespace mk {
namespace platform {

// Keeps a CRITICAL_SECTION inside the caller's own LockStorage bytes, and hands COM, sleep, volume
// and locale requests to Windows; a lock must pass LockInit before it is entered and LockDelete
// after its last leave.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LockStorage), "lock storage too small");

void LockInit(LockStorage* lock) { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockEnter(LockStorage* lock) { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockLeave(LockStorage* lock) { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }
void LockDelete(LockStorage* lock) { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->bytes)); }

bool ComInitialize() {
    HRESULT result = CoInitialize(nullptr);
    // S_FALSE means COM was already running on this thread; it still counts, so both results need
    // one ComUninitialize each, while false must not be paired with one.
    return result == S_OK || result == S_FALSE;  // RPC_E_CHANGED_MODE: the host's apartment, not ours
}
void ComUninitialize() { CoUninitialize(); }

void RealWait(unsigned milliseconds) { Sleep(milliseconds); }

uint32_t CurrentVolumeSerial() {
    char volumeName[100];
    char fileSystemName[100];
    DWORD serial = 0;
    // The null root path means the volume of the current directory, so the answer follows that
    // directory; 0 stands for failure.
    if (!GetVolumeInformationA(nullptr, volumeName, sizeof(volumeName), &serial, nullptr, nullptr, fileSystemName,
                               sizeof(fileSystemName))) {
        return 0;
    }
    return serial;
}

void SetRuntimeLocale(const WCHAR_T* name) { _wsetlocale(LC_ALL, name); }

}  // namespace platform
}  // namespace mk
