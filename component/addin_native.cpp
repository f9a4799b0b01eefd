// Life cycle of the component object: construction, the host's initialisation, destruction.
#include "addin_native.h"

#include <new>

#include "../operations/methods.h"
#include "../routerapi/api_connection.h"

CAddInNative::CAddInNative() : connectionLock() {}

#if defined(_WIN32)
void* MK_THISCALL CAddInNative::ScalarDeletingDestructor(unsigned int flags) {
    if (flags & 1) {
        delete this;
    } else {
        this->~CAddInNative();
    }
    return this;
}
#endif

CAddInNative::~CAddInNative() {
    try {
        if (comInitialised) {
            mk::platform::ComUninitialize();
        }
        if (lockInitialised) {
            mk::platform::LockDelete(&connectionLock);
            lockInitialised = false;
        }
        mk::operations::DropConnection(apiConnection);
    } catch (...) {
    }
}

void DestroyComponent(IComponentBase* component) {
#if defined(_WIN32)
    static_cast<IInitDoneBase*>(component)->ScalarDeletingDestructor(1);
#else
    delete component;
#endif
}

// The lock is made once, by the host's Init, or by a method call should a host skip that.
void CAddInNative::EnsureLock() {
    if (!lockInitialised) {
        mk::platform::LockInit(&connectionLock);
        lockInitialised = true;
    }
}

bool CAddInNative::Init(void* disp) {
    hostConnection = static_cast<IAddInDefBase*>(disp);
    if (!comInitialised) {
        mk::platform::ComInitialize();
        comInitialised = true;
    }
    EnsureLock();
    mk::platform::Wait(100);
    return hostConnection != nullptr;
}

bool CAddInNative::setMemManager(void* mem) {
    memoryManager = static_cast<IMemoryManager*>(mem);
    return memoryManager != nullptr;
}

long CAddInNative::GetInfo() { return 2000; }

void CAddInNative::Done() {}

void CAddInNative::SetLocale(const WCHAR_T* loc) {
    if (loc) {
        mk::platform::SetRuntimeLocale(loc);
    }
}

bool CAddInNative::CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                              const long lSizeArray) {
    try {
        EnsureLock();
        mk::operations::ConnectionSlot slot{connectionLock, apiConnection};
        return mk::operations::CallAsFunc(slot, static_cast<uint32_t>(lMethodNum), pvarRetValue, paParams,
                                          lSizeArray);
    } catch (...) {
        return true;
    }
}
