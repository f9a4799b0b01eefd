// The component object the host creates, initialises, calls and destroys.
#pragma once

#include <memory>
#include <string>

#include "../include/interfaces.h"
#include "../platform/platform.h"

namespace mk {
namespace routerapi {
class ApiConnection;
}
}  // namespace mk

class CAddInNative final : public IComponentBase {
public:
    CAddInNative();
#if defined(_WIN32)
    void* MK_THISCALL ScalarDeletingDestructor(unsigned int flags) override;
#endif
    ~CAddInNative();

    // IInitDoneBase
    bool ADDIN_API Init(void* disp) override;
    bool ADDIN_API setMemManager(void* mem) override;
    long ADDIN_API GetInfo() override;
    void ADDIN_API Done() override;

    // ILanguageExtenderBase
    bool ADDIN_API RegisterExtensionAs(WCHAR_T** wsExtensionName) override;
    long ADDIN_API GetNProps() override;
    long ADDIN_API FindProp(const WCHAR_T* wsPropName) override;
    const WCHAR_T* ADDIN_API GetPropName(long lPropNum, long lPropAlias) override;
    bool ADDIN_API GetPropVal(const long lPropNum, tVariant* pvarPropVal) override;
    bool ADDIN_API SetPropVal(const long lPropNum, tVariant* varPropVal) override;
    bool ADDIN_API IsPropReadable(const long lPropNum) override;
    bool ADDIN_API IsPropWritable(const long lPropNum) override;
    long ADDIN_API GetNMethods() override;
    long ADDIN_API FindMethod(const WCHAR_T* wsMethodName) override;
    const WCHAR_T* ADDIN_API GetMethodName(const long lMethodNum, const long lMethodAlias) override;
    long ADDIN_API GetNParams(const long lMethodNum) override;
    bool ADDIN_API GetParamDefValue(const long lMethodNum, const long lParamNum, tVariant* pvarParamDefValue) override;
    bool ADDIN_API HasRetVal(const long lMethodNum) override;
    bool ADDIN_API CallAsProc(const long lMethodNum, tVariant* paParams, const long lSizeArray) override;
    bool ADDIN_API CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                              const long lSizeArray) override;

    // LocaleBase
    void ADDIN_API SetLocale(const WCHAR_T* loc) override;

private:
    void EnsureLock();
    void ReleaseResult(tVariant* result);

    mk::platform::LockStorage connectionLock;
    std::unique_ptr<mk::routerapi::ApiConnection> apiConnection;
    IAddInDefBase* hostConnection = nullptr;
    IMemoryManager* memoryManager = nullptr;
    std::basic_string<WCHAR_T> locale;  // as the host's last SetLocale named it; for the component's own use
    bool comInitialised = false;  // Init's CoInitialize took: COM to undo in the destructor
    bool lockInitialised = false;  // connectionLock to delete in the destructor
};

// Destroys a component through its destructor slot, as a host would.
void DestroyComponent(IComponentBase* component);
