// Value types of the host's native interface, as the host lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// 16-bit UTF-16 code unit on every target (wchar_t is 32-bit on Linux).
#if defined(_WIN32)
typedef wchar_t WCHAR_T;
#define MK_TEXT(s) L##s  // a literal of WCHAR_T units
#else
typedef char16_t WCHAR_T;
#define MK_TEXT(s) u##s
#endif

// Calling convention of every interface method: __stdcall on Windows x86, the platform's own elsewhere.
#if defined(_WIN32) && defined(__i386__)
#define ADDIN_API __stdcall
#else
#define ADDIN_API
#endif

typedef uint16_t TYPEVAR;

enum ENUMVAR {
    VTYPE_EMPTY = 0,
    VTYPE_NULL = 1,
    VTYPE_I2 = 2,
    VTYPE_I4 = 3,
    VTYPE_R4 = 4,
    VTYPE_R8 = 5,
    VTYPE_DATE = 6,
    VTYPE_TM = 7,
    VTYPE_PSTR = 8,
    VTYPE_INTERFACE = 9,
    VTYPE_ERROR = 10,
    VTYPE_BOOL = 11,
    VTYPE_VARIANT = 12,
    VTYPE_I1 = 13,
    VTYPE_UI1 = 14,
    VTYPE_UI2 = 15,
    VTYPE_UI4 = 16,
    VTYPE_I8 = 17,
    VTYPE_UI8 = 18,
    VTYPE_INT = 19,
    VTYPE_UINT = 20,
    VTYPE_HRESULT = 21,
    VTYPE_PWSTR = 22,
    VTYPE_BLOB = 23,
    VTYPE_CLSID = 24,
    VTYPE_VECTOR = 0x1000,
    VTYPE_ARRAY = 0x2000,
    VTYPE_BYREF = 0x4000,
    VTYPE_ILLEGAL = 0xFFFF,
};

struct MkGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

typedef double DATE;

struct tVariant {
    union {
        int8_t i8Val;
        int16_t shortVal;
        int32_t lVal;
        int32_t intVal;
        uint32_t uintVal;
        int64_t llVal;
        uint8_t ui8Val;
        uint16_t ushortVal;
        uint32_t ulVal;
        uint64_t ullVal;
        int32_t errCode;
        int32_t hRes;
        float fltVal;
        double dblVal;
        bool bVal;
        char chVal;
        DATE date;
        MkGuid IDVal;
        tVariant* pvarVal;
        struct tm tmVal;
        struct {
            void* pInterfaceVal;
            MkGuid InterfaceID;
        } iface;
        struct {
            char* pstrVal;
            uint32_t strLen;
        } str;
        struct {
            WCHAR_T* pwstrVal;
            uint32_t wstrLen;  // units without the terminator
        } wstr;
    } value;
    uint32_t cbElements;
    TYPEVAR vt;
};

// The host indexes parameter arrays with this stride: a wrong size shifts every parameter.
#if defined(_WIN32)
static_assert(sizeof(struct tm) == 36, "struct tm as the Windows C runtime lays it out");
static_assert(sizeof(tVariant) == 48, "tVariant size on Windows");
static_assert(offsetof(tVariant, cbElements) == 40, "cbElements offset on Windows");
static_assert(offsetof(tVariant, vt) == 44, "vt offset on Windows");
#elif defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
static_assert(sizeof(struct tm) == 56, "struct tm of glibc on a 64-bit target");
static_assert(sizeof(tVariant) == 64, "tVariant size on 64-bit Linux");
static_assert(offsetof(tVariant, cbElements) == 56, "cbElements offset on 64-bit Linux");
static_assert(offsetof(tVariant, vt) == 60, "vt offset on 64-bit Linux");
#endif

// Accessors in the host's spelling, so the rest of the code reads like host code.
#define TV_VT(v) ((v)->vt)
#define TV_BOOL(v) ((v)->value.bVal)
#define TV_I4(v) ((v)->value.lVal)
#define TV_WSTR(v) ((v)->value.wstr.pwstrVal)

enum AppCapabilities {
    eAppCapabilitiesInvalid = -1,
    eAppCapabilities1 = 1,
    eAppCapabilities2 = 2,
    eAppCapabilities3 = 3,
    eAppCapabilitiesLast = eAppCapabilities3,
};
static_assert(sizeof(AppCapabilities) == 4, "AppCapabilities is int-sized");
