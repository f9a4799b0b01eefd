// The component as a host holds it: set up once, methods called by number, torn down.
#include "core/variant.h"
#include "runner.h"

namespace mkhost {

namespace {

// BuildArgument recognises the port by these positions, not by name, so they must match the
// component's own numbering of methods and parameters.
const long kInitMethod = 0;
const long kInitPortParameter = 1;

// The component is one object with several interfaces: this one covers set-up and tear-down, the
// one below the methods.
IInitDoneBase* InitDone(IComponentBase* object) { return static_cast<IInitDoneBase*>(object); }
ILanguageExtenderBase* Extender(IComponentBase* object) { return static_cast<ILanguageExtenderBase*>(object); }

// What a Windows load error number means for someone pointing the runner at a DLL.
void AppendLoadHint(Text* problem) {
    // The comparison is with the whole text, so another Windows error, or a message from Linux,
    // gets no hint and stays as Load wrote it.
    const char* error = sys::LibraryError();
    if (Equal(error, "Windows error 193")) {
        problem->Append(
            " (not a DLL of this runner's bitness: mk-run-win-x86.exe loads MK-windows-x86.dll, "
            "mk-run-win-x64.exe MK-windows-x64.dll)");
    } else if (Equal(error, "Windows error 126")) {
        problem->Append(" (no such file, or a DLL it needs is missing)");
    }
}

// Continues the sentence "it lacks" with each absent export after a space, for example "
// GetClassNames Get".
void AppendMissingExports(const AddInLibrary& library, Text* problem) {
    const struct {
        const char* name;
        bool present;
    } exports[] = {
        {"GetClassObject", library.getClassObject != nullptr},
        {"DestroyObject", library.destroyObject != nullptr},
        {"GetClassNames", library.getClassNames != nullptr},
        {"SetPlatformCapabilities", library.setPlatformCapabilities != nullptr},
        {"Get", library.get != nullptr},
    };
    for (const auto& e : exports) {
        if (!e.present) {
            problem->AppendChar(' ').Append(e.name);
        }
    }
}

// The first of the "|"-separated class names.
void FirstClassName(const HChar* names, WideText* name) {
    // Stops at the first "|" or at the end: "A|B" gives "A". A null or empty list leaves the name
    // empty, which OpenComponent reports.
    for (const HChar* p = names; p && *p && *p != u'|'; ++p) {
        name->AppendUnit(*p);
    }
}

// Gives the object back and unloads the library (unless the object outlives DestroyObject).
bool Abandon(HostState& state, IComponentBase** object, Text* problem, const char* why) {
    // Used when set-up fails after the library has loaded; it returns false so that the caller can
    // return it directly. Done is not called, as set-up never finished.
    problem->Append(why);
    if (*object) {
        state.library.destroyObject(object);
    }
    // destroyObject shows success by setting the pointer to null. If it is still set, the object
    // lives on and its code must stay mapped, so the library is not unloaded.
    if (!*object) {
        state.library.Unload();
    }
    return false;
}

// Init's port as VTYPE_I4 when it is a 32-bit number; every other argument as VTYPE_PWSTR.
void BuildArgument(long method, long index, const char* word, Variant* value, HChar** owned) {
    // Clears the whole variant, so no field the code below leaves unset holds stray bytes. For a
    // number, owned stays null, as the value lies inside the variant.
    FillBytes(value, 0, sizeof(Variant));
    *owned = nullptr;
    int64_t number;
    // "8728" becomes the number 8728, while "2147483648" is one past the range and "abc" is no
    // number, so both go on as strings and the component decides about them. The lower bound is
    // written as a subtraction because 2147483648 does not fit in an int.
    if (method == kInitMethod && index == kInitPortParameter && ParseSigned(word, &number) &&
        number >= -2147483647 - 1 && number <= 2147483647) {
        value->vt = kI4;
        value->value.i4 = static_cast<int32_t>(number);
        return;
    }
    WideText wide;
    wide.AppendUtf8(word, Length(word));
    // The extra unit is the terminator, which the length below leaves out: "admin" takes 6 units
    // and is passed with length 5.
    HChar* copy = static_cast<HChar*>(sys::Allocate((wide.Size() + 1) * sizeof(HChar)));
    if (copy) {
        CopyBytes(copy, wide.Data(), (wide.Size() + 1) * sizeof(HChar));
    }
    *owned = copy;
    value->vt = kPwstr;
    value->value.wstr.text = copy;
    value->value.wstr.length = copy ? static_cast<uint32_t>(wide.Size()) : 0;
}

void AppendResult(const Variant& result, CountingMemoryManager& memory, Text* line) {
    // Only bytes 0 and 1 are shown as words; a Boolean with another byte goes to DescribeResult
    // rather than being passed off as true.
    if (result.vt == kBool && result.value.boolByte <= 1) {
        line->Append(result.value.boolByte ? "true" : "false");
    } else if (result.vt == kEmpty) {
        line->Append("empty");
    } else {
        DescribeResult(result, memory, line);
    }
}

}  // namespace

// Loads the library, creates the object and takes it through Init, setMemManager and
// RegisterExtensionAs. Each failure adds its reason to problem and gives back what was obtained so
// far, so the caller needs CloseComponent only after true.
bool OpenComponent(HostState& state, const char* path, IComponentBase** object, Text* problem) {
    *object = nullptr;
    if (!state.library.Load(path, problem)) {
        AppendLoadHint(problem);
        return false;
    }
    // Checked before the first export is called, as the steps below call them through their
    // pointers without testing for null.
    if (!state.library.Complete()) {
        problem->Append(path).Append(" is not an add-in library: it lacks");
        AppendMissingExports(state.library, problem);
        state.library.Unload();
        return false;
    }
    WideText className;
    FirstClassName(state.library.getClassNames(), &className);
    if (!className.Size()) {
        return Abandon(state, object, problem, "GetClassNames names no component class");
    }
    // Success needs both a nonzero answer and a pointer. Otherwise there is no object to destroy,
    // so the pointer is cleared and only the library is unloaded.
    long created = state.library.getClassObject(className.Data(), object);
    if (!created || !*object) {
        problem->Append("GetClassObject gave no object for the class ").AppendQuoted(className.Data());
        *object = nullptr;
        state.library.Unload();
        return false;
    }
    if (!InitDone(*object)->Init(static_cast<IAddInDefBase*>(state.connection))) {
        return Abandon(state, object, problem, "the component's Init answered false");
    }
    // Has to come before RegisterExtensionAs, whose name comes back in a block that is released
    // through this memory manager.
    if (!InitDone(*object)->setMemManager(static_cast<IMemoryManager*>(state.memory))) {
        return Abandon(state, object, problem, "the component's setMemManager answered false");
    }
    HChar* extension = nullptr;
    bool registered = Extender(*object)->RegisterExtensionAs(&extension);
    // Released before the answer is looked at, so the block is not lost when registration fails.
    if (extension) {
        state.memory->Release(extension);
    }
    if (!registered) {
        return Abandon(state, object, problem, "the component's RegisterExtensionAs answered false");
    }
    return true;
}

// The reverse of opening: Done, then destroyObject, then unloading. As in Abandon, the library
// stays loaded if the pointer was not cleared.
void CloseComponent(HostState& state, IComponentBase** object) {
    if (*object) {
        InitDone(*object)->Done();
        state.library.destroyObject(object);
    }
    if (!*object) {
        state.library.Unload();
    }
}

// Builds the arguments, calls the method, frees the arguments and prints one line. It returns
// false only for a refusal; a Boolean False result is a completed call and is reported through
// answeredFalse.
bool RunCall(HostState& state, Output& out, IComponentBase* object, const PlannedCall& call, char** argv,
             bool* answeredFalse) {
    // A method without parameters gets a null array and a count of 0.
    Variant* params = call.count ? new Variant[call.count] : nullptr;
    HChar** texts = call.count ? new HChar*[call.count] : nullptr;
    for (long a = 0; a < call.count; ++a) {
        BuildArgument(call.method, a, argv[call.first + a], &params[a], &texts[a]);
    }
    Variant result;
    FillBytes(&result, 0, sizeof(result));  // VTYPE_EMPTY, as the host passes it
    ILanguageExtenderBase* extender = Extender(object);
    // The component says whether the method returns a value; this picks the kind of call and later
    // decides between a printed result and "done".
    bool function = extender->HasRetVal(call.method);
    // Raised just before the call and lowered right after it, so the count is above zero only
    // while the component is running a method. It is atomic so that another thread can read it.
    __atomic_add_fetch(&state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    bool answered = function ? extender->CallAsFunc(call.method, &result, params, call.count)
                             : extender->CallAsProc(call.method, params, call.count);
    __atomic_sub_fetch(&state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    for (long a = 0; a < call.count; ++a) {
        // The component has the texts only for the duration of the call; entries for numbers are
        // null.
        sys::Free(texts[a]);
    }
    delete[] texts;
    delete[] params;
    *answeredFalse = answered && function && result.vt == kBool && result.value.boolByte == 0;
    // Only the method's name, as typed, goes into the line and never its arguments, so a password
    // among them is not printed.
    Text line(call.name);
    line.Append(" -> ");
    if (!answered) {
        line.Append("refused: the component answered false (a 1C script would stop with an exception)");
    } else if (!function) {
        line.Append("done");
    } else {
        AppendResult(result, *state.memory, &line);
    }
    out.Line(line);
    return answered;
}

}  // namespace mkhost
