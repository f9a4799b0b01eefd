// The host's side of the native interface, declared as an MSVC-built (Windows) or g++-built
// (Linux) host declares it: a virtual destructor first, then __stdcall methods on Windows x86.
// Written independently of the product's include/, so that a slot or layout fault there shows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit x86 a member function otherwise defaults to __thiscall, which passes this in ECX and
// not on the stack, so a mismatch on either side would corrupt calls through these interfaces. The
// destructors carry no HOST_CALL and keep the default.
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

namespace mkhost {

// Two bytes on every target, unlike wchar_t, which is four bytes on Linux. A character outside the
// basic plane takes two units, so lengths in HChar are not character counts.
typedef char16_t HChar;  // one UTF-16 code unit, as the host's WCHAR_T

// The C runtime's struct tm as each host's runtime lays it out (MSVC: 9 ints; glibc: + 2 more).
struct HostTm {
    // Same order as struct tm, seconds first, so fields[4] is the month from 0 and fields[5] the
    // year since 1900.
    int fields[9];
#if defined(__linux__)
    // On 64-bit Linux the nine ints end at 36, padding moves this long to 40 and zone to 48, which
    // makes 56 bytes.
    long gmtOffset;
    const char* zone;
#endif
};

// 4 + 2 + 2 + 8 = 16 bytes without padding; its alignment is 4.
struct HostGuid {
    uint32_t a;
    uint16_t b;
    uint16_t c;
    uint8_t d[8];
};

struct Variant {
    // The members share offset 0, so only the one that vt selects may be read. The largest, tm,
    // sets the size: 36 bytes rounded up to 40 on Windows for the 8-byte members, 56 on 64-bit
    // Linux.
    union {
        int8_t i1;
        int16_t i2;
        int32_t i4;
        int64_t i8;
        uint8_t ui1;
        uint16_t ui2;
        uint32_t ui4;
        uint64_t ui8;
        float r4;
        double r8;
        uint8_t boolByte;  // bVal read as a byte, so any value the component wrote shows
        HostGuid guid;
        Variant* variant;
        HostTm tm;
        struct {
            void* pointer;
            HostGuid id;
        } iface;
        struct {
            char* text;
            uint32_t length;
        } str;
        struct {
            HChar* text;
            uint32_t length;  // units without the terminator
        } wstr;
    } value;
    // Directly follows the union, so its offset moves with the size of HostTm.
    uint32_t cbElements;
    uint16_t vt;
};

#if defined(_WIN32)
static_assert(sizeof(HostTm) == 36, "MSVC struct tm");
// 40 for the union, 4 for cbElements and 2 for vt make 46, rounded up to 48 by the 8-byte
// alignment. Parameter arrays are stepped by this size, so an error here would misplace every
// element after the first.
static_assert(sizeof(Variant) == 48, "tVariant on Windows");
static_assert(offsetof(Variant, cbElements) == 40, "cbElements on Windows");
static_assert(offsetof(Variant, vt) == 44, "vt on Windows");
#elif defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(HostTm) == 56, "glibc struct tm");
// 56 + 4 + 2 = 62, rounded up to 64.
static_assert(sizeof(Variant) == 64, "tVariant on 64-bit Linux");
static_assert(offsetof(Variant, cbElements) == 56, "cbElements on 64-bit Linux");
static_assert(offsetof(Variant, vt) == 60, "vt on 64-bit Linux");
#endif

// The base type matches the width of vt. The values cross the binary boundary and must not be
// renumbered, nor mixed with the Windows VARENUM: VT_DATE is 7 there, while 7 is kTm here.
enum VariantType : uint16_t {
    kEmpty = 0,
    kNull = 1,
    kI2 = 2,
    kI4 = 3,
    kR4 = 4,
    kR8 = 5,
    kDate = 6,
    kTm = 7,
    kPstr = 8,
    kInterface = 9,
    kError = 10,
    kBool = 11,
    kVariant = 12,
    kI1 = 13,
    kUi1 = 14,
    kUi2 = 15,
    kUi4 = 16,
    kI8 = 17,
    kUi8 = 18,
    kInt = 19,
    kUint = 20,
    kHresult = 21,
    kPwstr = 22,
    kBlob = 23,
    kClsid = 24,
};

// Declaration order is slot order. The virtual destructor takes one slot under MSVC and two under
// g++, so AllocMemory is at index 1 or 2; a method added or moved shifts those after it.
class IMemoryManager {
public:
    virtual ~IMemoryManager() {}
    // unsigned long is 4 bytes on Windows and 8 on 64-bit Linux, so a fixed-width type would not
    // fit both.
    virtual bool HOST_CALL AllocMemory(void** memory, unsigned long bytes) = 0;
    virtual void HOST_CALL FreeMemory(void** memory) = 0;
};

class IAddInDefBase {
public:
    virtual ~IAddInDefBase() {}
    virtual bool HOST_CALL AddError(unsigned short code, const HChar* source, const HChar* description, long scode) = 0;
    virtual bool HOST_CALL Read(HChar* propName, Variant* value, long* errorCode, HChar** errorDescription) = 0;
    virtual bool HOST_CALL Write(HChar* propName, Variant* value) = 0;
    virtual bool HOST_CALL RegisterProfileAs(HChar* profileName) = 0;
    virtual bool HOST_CALL SetEventBufferDepth(long depth) = 0;
    virtual long HOST_CALL GetEventBufferDepth() = 0;
    virtual bool HOST_CALL ExternalEvent(HChar* source, HChar* message, HChar* data) = 0;
    virtual void HOST_CALL CleanEventBuffer() = 0;
    virtual bool HOST_CALL SetStatusLine(HChar* statusLine) = 0;
    virtual void HOST_CALL ResetStatusLine() = 0;
};

class IInitDoneBase {
public:
    virtual ~IInitDoneBase() {}
    virtual bool HOST_CALL Init(void* connection) = 0;
    // A void* gets no base-class adjustment, so the caller must pass exactly the address of the
    // IMemoryManager part.
    virtual bool HOST_CALL setMemManager(void* memoryManager) = 0;
    virtual long HOST_CALL GetInfo() = 0;
    virtual void HOST_CALL Done() = 0;
};

class ILanguageExtenderBase {
public:
    virtual ~ILanguageExtenderBase() {}
    virtual bool HOST_CALL RegisterExtensionAs(HChar** extensionName) = 0;
    virtual long HOST_CALL GetNProps() = 0;
    virtual long HOST_CALL FindProp(const HChar* name) = 0;
    virtual const HChar* HOST_CALL GetPropName(long number, long alias) = 0;
    virtual bool HOST_CALL GetPropVal(const long number, Variant* value) = 0;
    virtual bool HOST_CALL SetPropVal(const long number, Variant* value) = 0;
    virtual bool HOST_CALL IsPropReadable(const long number) = 0;
    virtual bool HOST_CALL IsPropWritable(const long number) = 0;
    virtual long HOST_CALL GetNMethods() = 0;
    // ResolveMethod takes a negative answer as "no such method".
    virtual long HOST_CALL FindMethod(const HChar* name) = 0;
    virtual const HChar* HOST_CALL GetMethodName(const long number, const long alias) = 0;
    virtual long HOST_CALL GetNParams(const long number) = 0;
    virtual bool HOST_CALL GetParamDefValue(const long number, const long param, Variant* value) = 0;
    virtual bool HOST_CALL HasRetVal(const long number) = 0;
    virtual bool HOST_CALL CallAsProc(const long number, Variant* params, const long count) = 0;
    // params points to count Variants in a row, so params + 1 lies 48 bytes further on Windows and
    // 64 on 64-bit Linux.
    virtual bool HOST_CALL CallAsFunc(const long number, Variant* result, Variant* params, const long count) = 0;
};

class LocaleBase {
public:
    virtual ~LocaleBase() {}
    virtual void HOST_CALL SetLocale(const HChar* locale) = 0;
};

// Base k's vtable pointer sits at this + k * sizeof(void*).
class IComponentBase : public IInitDoneBase, public ILanguageExtenderBase, public LocaleBase {
public:
    // Overrides the destructors of all three bases, so a delete through any of them destroys the
    // whole object. The bases have no data, hence on a 64-bit target ILanguageExtenderBase lies at
    // +8 and LocaleBase at +16, and casts between them change the address.
    virtual ~IComponentBase() {}
};

enum AppCapabilities { kCapabilitiesInvalid = -1, kCapabilities1 = 1, kCapabilities2 = 2, kCapabilities3 = 3 };

// The exports, with the C calling convention on every target.
typedef long (*GetClassObjectFn)(const HChar* name, IComponentBase** object);
typedef long (*DestroyObjectFn)(IComponentBase** object);
typedef const HChar* (*GetClassNamesFn)();
typedef AppCapabilities (*SetPlatformCapabilitiesFn)(AppCapabilities capabilities);
typedef unsigned long (*GetFn)();
typedef void (*WaitHookFn)(unsigned milliseconds);
typedef void (*NoticeHookFn)(const char* text);
typedef void (*SetTestHooksFn)(WaitHookFn wait, NoticeHookFn notice);
typedef void (*SetTestTimeoutsFn)(unsigned connectMilliseconds, unsigned silenceMilliseconds);

}  // namespace mkhost
