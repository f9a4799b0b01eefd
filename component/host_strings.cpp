#include "host_strings.h"

#include <new>

namespace mk {
namespace component {

#if defined(_WIN32)
#define MK_TEXT(s) L##s
#else
#define MK_TEXT(s) u##s
#endif

const WCHAR_T kExtensionName[] = MK_TEXT("MK");

const WCHAR_T* const EnglishMethodNames[7] = {
    MK_TEXT("Init"),    MK_TEXT("Close"),      MK_TEXT("SetCOMPort"), MK_TEXT("SendMessage"),
    MK_TEXT("AddUser"), MK_TEXT("RemoveUser"), MK_TEXT("IsUser"),
};

const WCHAR_T* const RussianMethodNames[7] = {
    MK_TEXT("Инициализация"),          MK_TEXT("Закрыть"),
    MK_TEXT("УстановитьКомПорт"),      MK_TEXT("ОтправитьСообщение"),
    MK_TEXT("ДобавитьПользователя"),   MK_TEXT("УдалитьПользователя"),
    MK_TEXT("ПользовательСуществует"),
};

uint32_t HostStringLength(const WCHAR_T* text) {
    uint32_t length = 0;
    if (text) {
        while (text[length]) {
            ++length;
        }
    }
    return length;
}

bool HostStringsEqual(const WCHAR_T* a, const WCHAR_T* b) {
    if (!a || !b) {
        return a == b;
    }
    for (;; ++a, ++b) {
        if (*a != *b) {
            return false;
        }
        if (*a == 0) {
            return true;
        }
    }
}

uint32_t CopyToHostString(WCHAR_T** destination, const WCHAR_T* source, uint32_t count) {
    if (!destination || !source) {
        return 0;
    }
    if (count == 0) {
        count = HostStringLength(source) + 1;
    }
    if (!*destination) {
        *destination = new (std::nothrow) WCHAR_T[count];
        if (!*destination) {
            return 0;
        }
    }
    WCHAR_T* target = *destination;
    for (uint32_t i = 0; i < count; ++i) {
        target[i] = 0;
    }
    for (uint32_t i = 0; i < count && source[i]; ++i) {
        target[i] = source[i];
    }
    return count;
}

uint32_t CopyFromHostString(WCHAR_T** destination, const WCHAR_T* source) {
    if (!destination || !source) {
        return 0;
    }
    return CopyToHostString(destination, source, HostStringLength(source) + 1);
}

long FindName(const WCHAR_T* const* table, const WCHAR_T* name, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (HostStringsEqual(table[i], name)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

}  // namespace component
}  // namespace mk
