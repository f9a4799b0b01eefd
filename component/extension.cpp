// What the host reads to learn the extension: its name, no properties, seven methods.
#include "addin_native.h"
#include "host_strings.h"

using mk::component::CopyFromHostString;
using mk::component::CopyToHostString;
using mk::component::EnglishMethodNames;
using mk::component::FindName;
using mk::component::HostStringLength;
using mk::component::HostStringsEqual;
using mk::component::RussianMethodNames;

namespace {

const long kMethodCount = 7;
const long kParameterCounts[kMethodCount] = {4, 0, 2, 2, 2, 1, 1};

bool IsMethodNumber(long number) { return number >= 0 && number < kMethodCount; }

}  // namespace

bool CAddInNative::RegisterExtensionAs(WCHAR_T** wsExtensionName) {
    if (!memoryManager || !wsExtensionName) {
        return false;
    }
    try {
        if (memoryManager->AllocMemory(reinterpret_cast<void**>(wsExtensionName), 3 * sizeof(WCHAR_T)) &&
            *wsExtensionName) {
            CopyToHostString(wsExtensionName, mk::component::kExtensionName, 3);
        }
    } catch (...) {
    }
    return true;
}

long CAddInNative::GetNProps() { return 0; }

long CAddInNative::FindProp(const WCHAR_T*) { return -1; }

const WCHAR_T* CAddInNative::GetPropName(long, long) { return nullptr; }

bool CAddInNative::GetPropVal(const long, tVariant*) { return true; }

bool CAddInNative::SetPropVal(const long, tVariant*) { return true; }

bool CAddInNative::IsPropReadable(const long) { return false; }

bool CAddInNative::IsPropWritable(const long) { return false; }

long CAddInNative::GetNMethods() { return kMethodCount; }

long CAddInNative::FindMethod(const WCHAR_T* wsMethodName) {
    if (!wsMethodName) {
        return -1;
    }
    WCHAR_T* copy = nullptr;
    long result = -1;
    try {
        CopyFromHostString(&copy, wsMethodName);
        if (!copy) {
            return -1;
        }
        for (long i = 0; i < kMethodCount && result < 0; ++i) {
            if (HostStringsEqual(EnglishMethodNames[i], copy)) {
                result = i;
            }
        }
        if (result < 0) {
            result = FindName(RussianMethodNames, copy, kMethodCount);
        }
    } catch (...) {
        result = -1;
    }
    delete[] copy;
    return result;
}

const WCHAR_T* CAddInNative::GetMethodName(const long lMethodNum, const long lMethodAlias) {
    if (!IsMethodNumber(lMethodNum) || !memoryManager) {
        return nullptr;
    }
    const WCHAR_T* name;
    if (lMethodAlias == 0) {
        name = EnglishMethodNames[lMethodNum];
    } else if (lMethodAlias == 1) {
        name = RussianMethodNames[lMethodNum];
    } else {
        return nullptr;
    }
    uint32_t units = HostStringLength(name) + 1;
    WCHAR_T* block = nullptr;
    try {
        if (!memoryManager->AllocMemory(reinterpret_cast<void**>(&block), units * sizeof(WCHAR_T)) || !block) {
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
    CopyToHostString(&block, name, units);
    return block;
}

long CAddInNative::GetNParams(const long lMethodNum) {
    return IsMethodNumber(lMethodNum) ? kParameterCounts[lMethodNum] : 0;
}

bool CAddInNative::GetParamDefValue(const long, const long, tVariant* pvarParamDefValue) {
    if (pvarParamDefValue) {
        pvarParamDefValue->vt = VTYPE_EMPTY;
    }
    return false;
}

bool CAddInNative::HasRetVal(const long lMethodNum) { return IsMethodNumber(lMethodNum); }
