// Life cycle of the component object: construction, the host's initialisation, destruction.
#include "addin_native.h"

#include <cstring>
#include <new>

#include "../operations/call_as_func.h"
#include "../platform/output_await.h"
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
        mk::platform::AwaitOutput();  // its "Closing socket" is out before the host goes on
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
        comInitialised = mk::platform::ComInitialize();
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
    if (!loc) {
        return;
    }
    try {
        locale = loc;
    } catch (...) {
        locale.clear();
    }
    mk::platform::SetRuntimeLocale(loc);
}

bool CAddInNative::CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                              const long lSizeArray) {
    try {
        EnsureLock();
        mk::operations::ConnectionSlot slot{connectionLock, apiConnection};
        const bool answer =
            mk::operations::CallAsFunc(slot, static_cast<uint32_t>(lMethodNum), pvarRetValue, paParams, lSizeArray);
        mk::platform::AwaitOutput();  // the call's trace is out before the host goes on
        return answer;
    } catch (...) {
        return true;
    }
}

// A statement call, `Router.AddUser("guest1", "pw");`, does the same work as CallAsFunc into a
// result of its own, which is then dropped; the host gets CallAsFunc's answer.
bool CAddInNative::CallAsProc(const long lMethodNum, tVariant* paParams, const long lSizeArray) {
    tVariant result;
    std::memset(&result, 0, sizeof(result));  // VTYPE_EMPTY, as a host passes it
    bool answer = CAddInNative::CallAsFunc(lMethodNum, &result, paParams, lSizeArray);
    ReleaseResult(&result);
    return answer;
}

// A text in a result was taken from the host's memory manager; it goes back there.
void CAddInNative::ReleaseResult(tVariant* result) {
    void* text = nullptr;
    if (result->vt == VTYPE_PWSTR) {
        text = result->value.wstr.pwstrVal;
    } else if (result->vt == VTYPE_PSTR || result->vt == VTYPE_BLOB) {
        text = result->value.str.pstrVal;
    }
    if (text && memoryManager) {
        try {
            memoryManager->FreeMemory(&text);
        } catch (...) {
        }
    }
    result->vt = VTYPE_EMPTY;
}
