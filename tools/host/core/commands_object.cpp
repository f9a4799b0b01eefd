// Commands on one object's IInitDoneBase, LocaleBase and extension description.
#include "interpreter.h"
#include "variant.h"

namespace mkhost {

namespace {

// The cast moves the pointer to the wanted base inside the object. The bases can lie at different
// offsets, as layout prints, so a reinterpret_cast here could call through the wrong vtable.
IInitDoneBase* InitDone(IComponentBase* object) { return static_cast<IInitDoneBase*>(object); }
ILanguageExtenderBase* Extender(IComponentBase* object) { return static_cast<ILanguageExtenderBase*>(object); }

// A false answer from the component is still a passed command; it is only printed, and a later
// expect in the script judges it.
void PrintBool(Context& c, bool value) { c.Print(value ? "bool true" : "bool false"); }

void PrintLong(Context& c, long value) {
    Text out("long ");
    out.AppendSigned(value);
    c.Print(out);
}

// The number words of a command, from word 1 on; false (a script error) when one is missing.
bool Numbers(Context& c, const ScriptLine& line, long* values, size_t count) {
    // Word 0 is the command itself, so values[i] comes from word i + 1: "propname 3 1" fills
    // values with 3 and 1. Words beyond count are ignored.
    for (size_t i = 0; i < count; ++i) {
        int64_t value;
        if (line.Count() <= i + 1 || !ParseSigned(line[i + 1].utf8.Data(), &value)) {
            // "propname 3" ends here with "propname needs 2 number(s)"; values[0] has already been
            // written by then, so callers must not use the array after false.
            c.problem.Append(line[0].utf8).Append(" needs ").AppendUnsigned(count).Append(" number(s)");
            return false;
        }
        // No range is checked, so a script can hand the component negative or too large numbers on
        // purpose.
        values[i] = static_cast<long>(value);
    }
    return true;
}

// A name word: null for the keyword null, else the word's units.
const HChar* NameWord(const ScriptLine& line, size_t index) {
    // A missing word becomes an empty name, not null, so that the component gets null only when
    // the script says so. The array is static because the pointer outlives this call.
    if (index >= line.Count()) {
        static const HChar kEmpty[1] = {0};
        return kEmpty;
    }
    return line.Is(index, "null") ? nullptr : line[index].wide.Data();
}

// Declares o in the caller's own scope and may return from the caller, so it fits only functions
// that return Outcome, once per scope, and as a statement of its own rather than the body of an
// if.
#define NEED_OBJECT(c, o)                 \
    IComponentBase* o = (c).NeedObject(); \
    if (!o) return kScriptError

// init [null]: IInitDoneBase::Init with the host connection (or null).
Outcome Init(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    // Init is given a void*, which loses the type, so the connection is first cast to the exact
    // base the receiver will expect. Without that step the address could be that of another part
    // of the object.
    void* connection = line.Is(1, "null") ? nullptr : static_cast<IAddInDefBase*>(c.state.connection);
    PrintBool(c, InitDone(o)->Init(connection));
    return kPassed;
}

// memmgr [null|refuse|grant|stats]: setMemManager, or the memory manager's mode and counts.
Outcome MemoryManager(Context& c, const ScriptLine& line) {
    // The refuse, grant and stats words return before an object is asked for, so a script can use
    // them with an empty slot, for example to see what is still live after a destroy.
    CountingMemoryManager& memory = *c.state.memory;
    if (line.Is(1, "refuse") || line.Is(1, "grant")) {
        memory.SetRefusing(line.Is(1, "refuse"));
        c.Print(memory.Refusing() ? "memmgr refusing" : "memmgr granting");
        return kPassed;
    }
    if (line.Is(1, "stats")) {
        CountingMemoryManager::Counts n = memory.Snapshot();
        Text out("requests ");
        out.AppendUnsigned(n.requests).Append(", granted ").AppendUnsigned(n.granted);
        out.Append(", live ").AppendUnsigned(n.live).Append(", last ").AppendUnsigned(n.lastBytes).Append(" bytes");
        // These two counts are printed only when one of them is nonzero. An expect with the short
        // line therefore also checks that both are zero.
        if (n.freedByComponent || n.foreignFrees) {
            out.Append(", freed by the component ").AppendUnsigned(n.freedByComponent);
            out.Append(", foreign frees ").AppendUnsigned(n.foreignFrees);
        }
        c.Print(out);
        return kPassed;
    }
    NEED_OBJECT(c, o);
    // As with the connection in Init, the cast to the interface comes before the type is lost in
    // void*.
    void* manager = line.Is(1, "null") ? nullptr : static_cast<IMemoryManager*>(&memory);
    PrintBool(c, InitDone(o)->setMemManager(manager));
    return kPassed;
}

Outcome GetInfo(Context& c, const ScriptLine&) {
    NEED_OBJECT(c, o);
    PrintLong(c, InitDone(o)->GetInfo());
    return kPassed;
}

Outcome Done(Context& c, const ScriptLine&) {
    NEED_OBJECT(c, o);
    // Done gives no answer, so "ok" says only that the call returned. The slot keeps its object,
    // and later commands still reach it.
    InitDone(o)->Done();
    c.Print("ok");
    return kPassed;
}

// locale NAME|null: LocaleBase::SetLocale.
Outcome Locale(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    static_cast<LocaleBase*>(o)->SetLocale(NameWord(line, 1));
    c.Print("ok");
    return kPassed;
}

// register: RegisterExtensionAs into a null host pointer; the name handed over.
Outcome Register(Context& c, const ScriptLine&) {
    NEED_OBJECT(c, o);
    // Starts as null, so if the component leaves the pointer alone, the description below works on
    // null and not on an indeterminate value.
    HChar* name = nullptr;
    bool answer = Extender(o)->RegisterExtensionAs(&name);
    Text out(answer ? "bool true, name " : "bool false, name ");
    DescribeHostText(name, *c.state.memory, &out);
    c.Print(out);
    return kPassed;
}

Outcome NProps(Context& c, const ScriptLine&) {
    NEED_OBJECT(c, o);
    PrintLong(c, Extender(o)->GetNProps());
    return kPassed;
}

Outcome FindProp(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    // "findprop" alone searches for the empty name, "findprop null" passes a null pointer.
    PrintLong(c, Extender(o)->FindProp(NameWord(line, 1)));
    return kPassed;
}

Outcome PropName(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n[2];
    if (!Numbers(c, line, n, 2)) return kScriptError;
    Text out("text ");
    DescribeHostText(Extender(o)->GetPropName(n[0], n[1]), *c.state.memory, &out);
    c.Print(out);
    return kPassed;
}

// getprop N: GetPropVal into a sentinel value.
Outcome GetProp(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n;
    if (!Numbers(c, line, &n, 1)) return kScriptError;
    Variant value;
    // The known filling lets DescribeResult tell a value the component wrote from one it never
    // touched, even when the answer is false.
    FillSentinel(&value);
    bool answer = Extender(o)->GetPropVal(n, &value);
    Text out(answer ? "bool true, value " : "bool false, value ");
    DescribeResult(value, *c.state.memory, &out);
    c.Print(out);
    return kPassed;
}

// setprop N [value]: SetPropVal; whether the value came back as given.
Outcome SetProp(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n;
    if (!Numbers(c, line, &n, 1)) return kScriptError;
    Variant value;
    // BuildValue can hand back a text buffer through this pointer, which the value then refers to.
    // It has to stay alive until SetPropVal has returned, and is freed only after that.
    HChar* text = nullptr;
    Text error;
    if (line.Count() > 2 && !BuildValue(line[2], &value, &text, &error)) {
        return c.Error(error.Data());
    }
    if (line.Count() <= 2) {
        // Without a value word the component gets a Variant of zero bytes, so its vt is 0.
        FillBytes(&value, 0, sizeof(value));
    }
    Variant before = value;
    bool answer = Extender(o)->SetPropVal(n, &value);
    Text out(answer ? "bool true, value " : "bool false, value ");
    // Only the Variant's own bytes are compared. A change inside the text it points to would still
    // print "untouched".
    out.Append(SameBytes(&before, &value, sizeof(value)) ? "untouched" : "changed");
    sys::Free(text);
    c.Print(out);
    return kPassed;
}

Outcome Readable(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n;
    if (!Numbers(c, line, &n, 1)) return kScriptError;
    PrintBool(c, Extender(o)->IsPropReadable(n));
    return kPassed;
}

Outcome Writable(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n;
    if (!Numbers(c, line, &n, 1)) return kScriptError;
    PrintBool(c, Extender(o)->IsPropWritable(n));
    return kPassed;
}

Outcome NMethods(Context& c, const ScriptLine&) {
    NEED_OBJECT(c, o);
    PrintLong(c, Extender(o)->GetNMethods());
    return kPassed;
}

Outcome FindMethod(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    PrintLong(c, Extender(o)->FindMethod(NameWord(line, 1)));
    return kPassed;
}

Outcome MethodName(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n[2];
    if (!Numbers(c, line, n, 2)) return kScriptError;
    Text out("text ");
    // Whatever the component returns goes to DescribeHostText together with the counting memory
    // manager, just as in PropName and Register.
    DescribeHostText(Extender(o)->GetMethodName(n[0], n[1]), *c.state.memory, &out);
    c.Print(out);
    return kPassed;
}

Outcome NParams(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n;
    if (!Numbers(c, line, &n, 1)) return kScriptError;
    PrintLong(c, Extender(o)->GetNParams(n));
    return kPassed;
}

Outcome HasRetVal(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n;
    if (!Numbers(c, line, &n, 1)) return kScriptError;
    PrintBool(c, Extender(o)->HasRetVal(n));
    return kPassed;
}

// paramdefault M P: GetParamDefValue into a sentinel value; vt and whether the rest is left.
Outcome ParamDefault(Context& c, const ScriptLine& line) {
    NEED_OBJECT(c, o);
    long n[2];
    if (!Numbers(c, line, n, 2)) return kScriptError;
    Variant value;
    FillSentinel(&value);
    bool answer = Extender(o)->GetParamDefValue(n[0], n[1], &value);
    Text out(answer ? "bool true, vt " : "bool false, vt ");
    out.AppendUnsigned(value.vt);
    Variant expected;
    FillSentinel(&expected);
    // A second sentinel takes over the vt that came back, so the comparison covers everything but
    // vt. A component that sets only vt prints "rest untouched"; one that also writes the value
    // prints "rest changed".
    expected.vt = value.vt;
    out.Append(SameBytes(&expected, &value, sizeof(value)) ? ", rest untouched" : ", rest changed");
    c.Print(out);
    return kPassed;
}

// layout: where the host finds each base of the current object, in pointer sizes.
Outcome Layout(Context& c, const ScriptLine&) {
    NEED_OBJECT(c, o);
    const char* self = reinterpret_cast<const char*>(o);
    const void* bases[3] = {static_cast<IInitDoneBase*>(o), static_cast<ILanguageExtenderBase*>(o),
                            static_cast<LocaleBase*>(o)};
    Text out("bases at");
    for (const void* base : bases) {
        // With 8-byte pointers a base 16 bytes in prints as +2. The size is cast to long to keep
        // the division signed; with an unsigned size_t a base lying before self could come out as
        // a huge number.
        out.Append(" +").AppendSigned((static_cast<const char*>(base) - self) / static_cast<long>(sizeof(void*)));
    }
    c.Print(out);
    return kPassed;
}

Outcome HostCalls(Context& c, const ScriptLine&) {
    Text out("hostcalls ");
    // Reads the connection's counter without resetting it, and needs no object in the slot.
    out.AppendUnsigned(c.state.connection->Calls());
    c.Print(out);
    return kPassed;
}

// The handlers are in an unnamed namespace, so this table is their only way out: a new command
// cannot be reached from a script until it has a row here.
const Command kCommands[] = {
    {"init", Init, false},
    {"memmgr", MemoryManager, false},
    {"getinfo", GetInfo, false},
    {"done", Done, false},
    {"locale", Locale, false},
    {"register", Register, false},
    {"nprops", NProps, false},
    {"findprop", FindProp, false},
    {"propname", PropName, false},
    {"getprop", GetProp, false},
    {"setprop", SetProp, false},
    {"readable", Readable, false},
    {"writable", Writable, false},
    {"nmethods", NMethods, false},
    {"findmethod", FindMethod, false},
    {"methodname", MethodName, false},
    {"nparams", NParams, false},
    {"hasretval", HasRetVal, false},
    {"paramdefault", ParamDefault, false},
    {"layout", Layout, false},
    {"hostcalls", HostCalls, false},
};

}  // namespace

// The count follows from the array's size, so adding a row needs no change here. The table has
// static storage, so the returned pointer stays valid.
CommandList ObjectCommands() { return {kCommands, sizeof(kCommands) / sizeof(kCommands[0])}; }

}  // namespace mkhost
