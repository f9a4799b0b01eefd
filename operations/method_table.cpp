#include "method_table.h"

#include "method_bodies.h"

namespace mk {
namespace operations {

namespace {

const MethodEntry kMethods[kMethodCount] = {
    /* kMethodInit */ {MK_TEXT("Init"),
                       MK_TEXT("Инициализация"),
                       "Init",
                       4,
                       {"the address", "the port", "the user name", "the password"},
                       Init,
                       false},
    /* kMethodClose */ {MK_TEXT("Close"), MK_TEXT("Закрыть"), "Close", 0, {}, nullptr, false},
    /* kMethodSetComPort */ {MK_TEXT("SetCOMPort"), MK_TEXT("УстановитьКомПорт"), "SetCOMPort", 2, {}, nullptr, false},
    /* kMethodSendMessage */
    {MK_TEXT("SendMessage"), MK_TEXT("ОтправитьСообщение"), "SendMessage", 2, {}, nullptr, false},
    /* kMethodAddUser */
    {MK_TEXT("AddUser"),
     MK_TEXT("ДобавитьПользователя"),
     "AddUser",
     2,
     {"the user name", "the password"},
     AddUser,
     true},
    /* kMethodRemoveUser */
    {MK_TEXT("RemoveUser"), MK_TEXT("УдалитьПользователя"), "RemoveUser", 1, {"the user name"}, RemoveUser, true},
    /* kMethodIsUser */
    {MK_TEXT("IsUser"), MK_TEXT("ПользовательСуществует"), "IsUser", 1, {"the user name"}, IsUser, true},
};

}  // namespace

// The 64-bit parameter takes a uint32_t unchanged: 0xFFFFFFFF arrives as 4294967295 and gets null,
// not as -1.
const MethodEntry* MethodFor(int64_t number) {
    return number >= 0 && number < kMethodCount ? &kMethods[number] : nullptr;
}

}  // namespace operations
}  // namespace mk
