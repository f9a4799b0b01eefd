// Commands on the library's exports: creating, naming and destroying objects, the test hooks.
#include "interpreter.h"

namespace mkhost {

namespace {

// create [name|null]: GetClassObject into the current slot (as it is: set or null).
Outcome Create(Context& c, const ScriptLine& line) {
    WideText name;
    name.AppendUtf8("CAddInNative", 12);
    const HChar* pointer = name.Data();
    if (line.Count() > 1) {
        pointer = line.Is(1, "null") ? nullptr : line[1].wide.Data();
    }
    IComponentBase*& slot = c.Object();
    IComponentBase* before = slot;
    long result = c.state.library.getClassObject(pointer, &slot);
    Text out(result ? "result nonzero, " : "result 0, ");
    if (!slot) {
        out.Append("object null");
    } else {
        out.Append(slot == before ? "object unchanged" : "object new");
    }
    c.Print(out);
    return kPassed;
}

// destroy: DestroyObject on the current slot (null when empty).
Outcome Destroy(Context& c, const ScriptLine&) {
    IComponentBase*& slot = c.Object();
    long result = c.state.library.destroyObject(&slot);
    Text out("long ");
    out.AppendSigned(result).Append(slot ? ", object still set" : ", object null");
    c.Print(out);
    return kPassed;
}

// delete [0|1|2]: deletes the object through the destructor slot of base 0, 1 or 2.
Outcome Delete(Context& c, const ScriptLine& line) {
    IComponentBase* object = c.NeedObject();
    if (!object) {
        return kScriptError;
    }
    int64_t base = 0;
    if (line.Count() > 1 && (!ParseSigned(line[1].utf8.Data(), &base) || base < 0 || base > 2)) {
        return c.Error("delete takes base 0, 1 or 2");
    }
    if (base == 0) {
        delete static_cast<IInitDoneBase*>(object);
    } else if (base == 1) {
        delete static_cast<ILanguageExtenderBase*>(object);
    } else {
        delete static_cast<LocaleBase*>(object);
    }
    c.Object() = nullptr;
    c.Print("ok");
    return kPassed;
}

// classnames: the text; classnames same: whether a second call gives the first pointer.
Outcome ClassNames(Context& c, const ScriptLine& line) {
    const HChar* names = c.state.library.getClassNames();
    if (line.Is(1, "same")) {
        c.Print(names == c.state.classNames ? "same pointer" : "different pointer");
        return kPassed;
    }
    if (!c.state.classNames) {
        c.state.classNames = names;
    }
    Text out("text ");
    out.AppendQuoted(names);
    c.Print(out);
    return kPassed;
}

// capabilities N: SetPlatformCapabilities.
Outcome Capabilities(Context& c, const ScriptLine& line) {
    int64_t value;
    if (line.Count() < 2 || !ParseSigned(line[1].utf8.Data(), &value)) {
        return c.Error("capabilities takes a number");
    }
    AppCapabilities answer = c.state.library.setPlatformCapabilities(static_cast<AppCapabilities>(value));
    Text out("long ");
    out.AppendSigned(static_cast<int>(answer));
    c.Print(out);
    return kPassed;
}

// get: the decorated Get export, against the volume serial the system reports.
Outcome Get(Context& c, const ScriptLine&) {
    unsigned long value = c.state.library.get();
    uint32_t serial = 0;
    bool known = sys::VolumeSerial(&serial);
    Text out;
    if (known && value == serial) {
        out.Append("get matches the volume serial");
    } else {
        out.Append("get ").AppendUnsigned(value);
        if (known) {
            out.Append(", but the volume serial is ").AppendUnsigned(serial);
        } else {
            out.Append(", the volume serial is unknown");
        }
    }
    c.Print(out);
    return kPassed;
}

Outcome Exports(Context& c, const ScriptLine&) {
    Text out;
    c.state.library.DescribeExports(&out);
    c.Print(out);
    return kPassed;
}

// hooks [sleeping|off]: MkSetTestHooks with the recording wait and notice, or nulls.
Outcome Hooks(Context& c, const ScriptLine& line) {
    if (!c.state.library.setTestHooks) {
        c.Print("hooks unavailable");
        return kPassed;
    }
    if (line.Is(1, "off")) {
        c.state.library.setTestHooks(nullptr, nullptr);
        c.Print("hooks removed");
        return kPassed;
    }
    c.state.hooksSleep = line.Is(1, "sleeping");
    InstallHookState(&c.state);
    c.state.library.setTestHooks(RecordingWait, RecordingNotice);
    c.Print("hooks installed");
    return kPassed;
}

// timeouts CONNECT_MS SILENCE_MS: MkSetTestTimeouts (0 restores a default).
Outcome Timeouts(Context& c, const ScriptLine& line) {
    if (!c.state.library.setTestTimeouts) {
        c.Print("timeouts unavailable");
        return kPassed;
    }
    int64_t connect = 0;
    int64_t silence = 0;
    if (line.Count() < 3 || !ParseSigned(line[1].utf8.Data(), &connect) ||
        !ParseSigned(line[2].utf8.Data(), &silence) || connect < 0 || silence < 0) {
        return c.Error("timeouts takes two counts of milliseconds");
    }
    c.state.library.setTestTimeouts(static_cast<unsigned>(connect), static_cast<unsigned>(silence));
    c.Print("timeouts set");
    return kPassed;
}

// waits: the recorded waits in milliseconds, then forgets them.
Outcome Waits(Context& c, const ScriptLine&) {
    Text out("waits");
    sys::Lock(c.state.hookMutex);
    for (size_t i = 0; i < c.state.waitCount; ++i) {
        out.AppendChar(' ').AppendUnsigned(c.state.waits[i]);
    }
    if (!c.state.waitCount) {
        out.Append(" none");
    }
    c.state.waitCount = 0;
    sys::Unlock(c.state.hookMutex);
    c.Print(out);
    return kPassed;
}

// notices: the recorded notice texts, then forgets them.
Outcome Notices(Context& c, const ScriptLine&) {
    Text out("notices ");
    sys::Lock(c.state.hookMutex);
    out.Append(c.state.notices.Size() ? c.state.notices.Data() : "none");
    c.state.notices.Clear();
    sys::Unlock(c.state.hookMutex);
    c.Print(out);
    return kPassed;
}

const Command kCommands[] = {
    {"create", Create, false},
    {"destroy", Destroy, false},
    {"delete", Delete, false},
    {"classnames", ClassNames, false},
    {"capabilities", Capabilities, false},
    {"get", Get, false},
    {"exports", Exports, false},
    {"hooks", Hooks, false},
    {"timeouts", Timeouts, false},
    {"waits", Waits, false},
    {"notices", Notices, false},
};

}  // namespace

CommandList ExportCommands() { return {kCommands, sizeof(kCommands) / sizeof(kCommands[0])}; }

}  // namespace mkhost
