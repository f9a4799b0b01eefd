// What the host reads to learn the extension: its name, no properties, seven methods.
#include "../operations/method_table.h"
#include "addin_native.h"
#include "host_strings.h"

using mk::component::CopyFromHostString;
using mk::component::CopyToHostString;
using mk::component::HostStringLength;
using mk::component::HostStringsEqual;
using mk::operations::kMethodCount;
using mk::operations::MethodEntry;
using mk::operations::MethodFor;

namespace {

// The number of the method named exactly so, English names first, then Russian; or -1.
long FindMethodNumber(const WCHAR_T* name) {
    for (int alias = 0; alias < 2; ++alias) {
        for (long number = 0; number < static_cast<long>(kMethodCount); ++number) {
            // The number stays below kMethodCount, so the entry is not tested for null as it is
            // where the host supplies the number.
            const MethodEntry* entry = MethodFor(number);
            if (HostStringsEqual(alias == 0 ? entry->englishName : entry->russianName, name)) {
                return number;
            }
        }
    }
    return -1;
}

}  // namespace

// Answers false only when the memory manager or the out pointer is missing; a failed allocation
// still answers true, with no name copied.
bool CAddInNative::RegisterExtensionAs(WCHAR_T** wsExtensionName) {
    if (!memoryManager || !wsExtensionName) {
        return false;
    }
    try {
        // Three units: M, K and the terminator.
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

// Answers true without touching the variant; with no properties there is no value to give.
bool CAddInNative::GetPropVal(const long, tVariant*) { return true; }

bool CAddInNative::SetPropVal(const long, tVariant*) { return true; }

bool CAddInNative::IsPropReadable(const long) { return false; }

bool CAddInNative::IsPropWritable(const long) { return false; }

long CAddInNative::GetNMethods() { return kMethodCount; }

// Searches with a copy of the host's text; a null name, a failed copy and an unknown name all give
// -1.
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
        result = FindMethodNumber(copy);
    } catch (...) {
        result = -1;
    }
    // Outside the try, so the copy is freed after a normal search and after a caught exception
    // alike.
    delete[] copy;
    return result;
}

// The name is handed out in a block from the host's memory manager, not as a pointer into our
// table, so setMemManager must have come first. Alias 0 is English, 1 Russian, any other gives
// null.
const WCHAR_T* CAddInNative::GetMethodName(const long lMethodNum, const long lMethodAlias) {
    const MethodEntry* entry = MethodFor(lMethodNum);
    if (!entry || !memoryManager) {
        return nullptr;
    }
    const WCHAR_T* name;
    if (lMethodAlias == 0) {
        name = entry->englishName;
    } else if (lMethodAlias == 1) {
        name = entry->russianName;
    } else {
        return nullptr;
    }
    // One more for the terminator: a name of 6 units takes 7.
    uint32_t units = HostStringLength(name) + 1;
    WCHAR_T* block = nullptr;
    try {
        if (!memoryManager->AllocMemory(reinterpret_cast<void**>(&block), units * sizeof(WCHAR_T)) || !block) {
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
    // The block is not null here, so the copy goes into it and nothing is taken from our own heap.
    CopyToHostString(&block, name, units);
    return block;
}

long CAddInNative::GetNParams(const long lMethodNum) {
    const MethodEntry* entry = MethodFor(lMethodNum);
    return entry ? entry->parameterCount : 0;
}

// False tells the host that the parameter has no default; the variant is emptied all the same.
bool CAddInNative::GetParamDefValue(const long, const long, tVariant* pvarParamDefValue) {
    if (pvarParamDefValue) {
        pvarParamDefValue->vt = VTYPE_EMPTY;
    }
    return false;
}

// Every method in the table returns a value, so a known number is enough.
bool CAddInNative::HasRetVal(const long lMethodNum) { return MethodFor(lMethodNum) != nullptr; }
