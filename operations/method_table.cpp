/*
 * Turns a method number into its row of names, parameter count and body. The number is the index
 * into one constant array, so a row's position is its identity and the returned pointer stays
 * valid while the library is loaded.
 */
#include "method_table.h"

#include "method_bodies.h"

namespace mk {
namespace operations {

namespace {

// The row labels are plain comments the compiler can't check; a row out of order would run another
// method's body.
const MethodEntry kMethods[kMethodCount] = {
    /* kMethodInit */ {MK_TEXT("Init"), MK_TEXT("Инициализация"), 4, Init, false},
    /* kMethodClose */ {MK_TEXT("Close"), MK_TEXT("Закрыть"), 0, nullptr, false},
    /* kMethodSetComPort */ {MK_TEXT("SetCOMPort"), MK_TEXT("УстановитьКомПорт"), 2, nullptr, false},
    /* kMethodSendMessage */ {MK_TEXT("SendMessage"), MK_TEXT("ОтправитьСообщение"), 2, nullptr, false},
    /* kMethodAddUser */ {MK_TEXT("AddUser"), MK_TEXT("ДобавитьПользователя"), 2, AddUser, true},
    /* kMethodRemoveUser */ {MK_TEXT("RemoveUser"), MK_TEXT("УдалитьПользователя"), 1, RemoveUser, true},
    /* kMethodIsUser */ {MK_TEXT("IsUser"), MK_TEXT("ПользовательСуществует"), 1, IsUser, true},
};

}  // namespace

// The 64-bit parameter takes a uint32_t unchanged: 0xFFFFFFFF arrives as 4294967295 and gets null,
// not as -1.
const MethodEntry* MethodFor(int64_t number) {
    return number >= 0 && number < kMethodCount ? &kMethods[number] : nullptr;
}

}  // namespace operations
}  // namespace mk
