// Interface classes of the host's native interface, in the host's slot order.
#pragma once

#include "types.h"

// Slot 0 of every interface. An MSVC host has one destructor slot (the scalar deleting
// destructor: flags bit 0 set = free the object, returns this); MinGW's own virtual
// destructor would take two slots and shift every later slot by one. So on Windows each
// interface declares that one slot itself, thiscall on x86 as MSVC makes it.
#if defined(_WIN32)
#if defined(__i386__)
#define MK_THISCALL __attribute__((thiscall))
#else
#define MK_THISCALL
#endif
#define MK_DESTRUCTOR_SLOT(Class)                                               \
public:                                                                         \
    virtual void* MK_THISCALL ScalarDeletingDestructor(unsigned int flags) = 0; \
                                                                                \
protected:                                                                      \
    ~Class() {}                                                                 \
                                                                                \
public:
#else
#define MK_DESTRUCTOR_SLOT(Class) \
public:                           \
    virtual ~Class() {}
#endif

// The host's allocator: blocks handed to the host for texts come from here.
class IMemoryManager {
    MK_DESTRUCTOR_SLOT(IMemoryManager)
    virtual bool ADDIN_API AllocMemory(void** pMemory, unsigned long ulCountByte) = 0;
    virtual void ADDIN_API FreeMemory(void** pMemory) = 0;
};

// The host connection given to Init; stored and tested for null, never called.
class IAddInDefBase {
    MK_DESTRUCTOR_SLOT(IAddInDefBase)
    virtual bool ADDIN_API AddError(unsigned short wcode, const WCHAR_T* source, const WCHAR_T* descr, long scode) = 0;
    virtual bool ADDIN_API Read(WCHAR_T* wszPropName, tVariant* pVal, long* pErrCode, WCHAR_T** errDescriptor) = 0;
    virtual bool ADDIN_API Write(WCHAR_T* wszPropName, tVariant* pVar) = 0;
    virtual bool ADDIN_API RegisterProfileAs(WCHAR_T* wszProfileName) = 0;
    virtual bool ADDIN_API SetEventBufferDepth(long lDepth) = 0;
    virtual long ADDIN_API GetEventBufferDepth() = 0;
    virtual bool ADDIN_API ExternalEvent(WCHAR_T* wszSource, WCHAR_T* wszMessage, WCHAR_T* wszData) = 0;
    virtual void ADDIN_API CleanEventBuffer() = 0;
    virtual bool ADDIN_API SetStatusLine(WCHAR_T* wszStatusLine) = 0;
    virtual void ADDIN_API ResetStatusLine() = 0;
};

class IInitDoneBase {
    MK_DESTRUCTOR_SLOT(IInitDoneBase)
    virtual bool ADDIN_API Init(void* disp) = 0;
    virtual bool ADDIN_API setMemManager(void* mem) = 0;
    virtual long ADDIN_API GetInfo() = 0;
    virtual void ADDIN_API Done() = 0;
};

class ILanguageExtenderBase {
    MK_DESTRUCTOR_SLOT(ILanguageExtenderBase)
    virtual bool ADDIN_API RegisterExtensionAs(WCHAR_T** wsExtensionName) = 0;
    virtual long ADDIN_API GetNProps() = 0;
    virtual long ADDIN_API FindProp(const WCHAR_T* wsPropName) = 0;
    virtual const WCHAR_T* ADDIN_API GetPropName(long lPropNum, long lPropAlias) = 0;
    virtual bool ADDIN_API GetPropVal(const long lPropNum, tVariant* pvarPropVal) = 0;
    virtual bool ADDIN_API SetPropVal(const long lPropNum, tVariant* varPropVal) = 0;
    virtual bool ADDIN_API IsPropReadable(const long lPropNum) = 0;
    virtual bool ADDIN_API IsPropWritable(const long lPropNum) = 0;
    virtual long ADDIN_API GetNMethods() = 0;
    virtual long ADDIN_API FindMethod(const WCHAR_T* wsMethodName) = 0;
    virtual const WCHAR_T* ADDIN_API GetMethodName(const long lMethodNum, const long lMethodAlias) = 0;
    virtual long ADDIN_API GetNParams(const long lMethodNum) = 0;
    virtual bool ADDIN_API GetParamDefValue(const long lMethodNum, const long lParamNum,
                                            tVariant* pvarParamDefValue) = 0;
    virtual bool ADDIN_API HasRetVal(const long lMethodNum) = 0;
    virtual bool ADDIN_API CallAsProc(const long lMethodNum, tVariant* paParams, const long lSizeArray) = 0;
    virtual bool ADDIN_API CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                                      const long lSizeArray) = 0;
};

class LocaleBase {
    MK_DESTRUCTOR_SLOT(LocaleBase)
    virtual void ADDIN_API SetLocale(const WCHAR_T* loc) = 0;
};

// What the host holds: base k's vtable pointer at this + k * sizeof(void*).
class IComponentBase : public IInitDoneBase, public ILanguageExtenderBase, public LocaleBase {
#if defined(_WIN32)
protected:
    ~IComponentBase() {}
#else
public:
    virtual ~IComponentBase() {}
#endif
};
