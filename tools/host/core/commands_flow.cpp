// Checks and the script's own commands: expect, took, echo, use, sleep, watch.
#include "interpreter.h"

namespace mkhost {

namespace {

// expect TEXT: the last line printed is exactly TEXT.
Outcome Expect(Context& c, const ScriptLine& line) {
    Text last;
    c.out.LastLine(&last);
    if (last.Is(line.Rest())) {
        return kPassed;
    }
    c.problem.Append("expected \"").Append(line.Rest()).Append("\" but the last line is \"").Append(last).Append("\"");
    return kCheckFailed;
}

// expect-start TEXT: the last line printed begins with TEXT.
Outcome ExpectStart(Context& c, const ScriptLine& line) {
    Text last;
    c.out.LastLine(&last);
    if (StartsWith(last.Data(), line.Rest())) {
        return kPassed;
    }
    c.problem.Append("expected a line starting \"").Append(line.Rest()).Append("\" but the last line is \"");
    c.problem.Append(last).Append("\"");
    return kCheckFailed;
}

// expect-output TEXT: one of the lines printed while the last command ran is TEXT (also a
// line another thread printed meanwhile, such as the message-box watcher's).
Outcome ExpectOutput(Context& c, const ScriptLine& line) {
    if (c.out.GroupHas(line.Rest())) {
        return kPassed;
    }
    c.problem.Append("no line \"").Append(line.Rest()).Append("\" while the last command ran");
    return kCheckFailed;
}

// took >= MS | took < MS: how long the last command ran.
Outcome Took(Context& c, const ScriptLine& line) {
    int64_t limit;
    bool atLeast = line.Is(1, ">=");
    if (line.Count() != 3 || (!atLeast && !line.Is(1, "<")) || !ParseSigned(line[2].utf8.Data(), &limit)) {
        return c.Error("took takes >= MS or < MS");
    }
    uint64_t limitMicros = static_cast<uint64_t>(limit) * 1000;
    bool ok = atLeast ? c.lastElapsed >= limitMicros : c.lastElapsed < limitMicros;
    if (ok) {
        return kPassed;
    }
    uint32_t rest;
    c.problem.Append("took ").AppendUnsigned(DivideBy(c.lastElapsed, 1000, &rest)).Append(" ms, wanted ");
    c.problem.Append(atLeast ? ">= " : "< ").AppendSigned(limit).Append(" ms");
    return kCheckFailed;
}

// elapsed: prints how long the last command ran (for people; not for expect).
Outcome Elapsed(Context& c, const ScriptLine&) {
    uint32_t rest;
    Text out("elapsed ");
    out.AppendUnsigned(DivideBy(c.lastElapsed, 1000, &rest)).Append(" ms");
    c.Print(out);
    return kPassed;
}

Outcome Echo(Context& c, const ScriptLine& line) {
    Text out(line.Rest());
    c.Print(out);
    return kPassed;
}

// mark TEXT: TEXT as a line of standard output, written there at once, so the trace shows
// what the library had written by then (a line it still buffers comes after the mark).
Outcome Mark(Context&, const ScriptLine& line) {
    Text text(line.Rest());
    text.Append("\n");
    sys::WriteStandardOutput(text.Data(), text.Size());
    return kPassed;
}

// use N: the object slot (0-7) that later commands address.
Outcome Use(Context& c, const ScriptLine& line) {
    int64_t slot;
    if (line.Count() != 2 || !ParseSigned(line[1].utf8.Data(), &slot) || slot < 0 || slot >= HostState::kSlots) {
        return c.Error("use takes a slot 0-7");
    }
    c.slot = static_cast<int>(slot);
    return kPassed;
}

Outcome Sleep(Context& c, const ScriptLine& line) {
    int64_t ms;
    if (line.Count() != 2 || !ParseSigned(line[1].utf8.Data(), &ms) || ms < 0) {
        return c.Error("sleep takes milliseconds");
    }
    sys::SleepMilliseconds(static_cast<unsigned>(ms));
    return kPassed;
}

// watch [stop]: a second thread closes every "Error" message box and prints
// "messagebox Error: TEXT" (marked when it shows no error icon or appears outside a call), into
// the results and, before it closes the box, as a line on standard output.
Outcome Watch(Context& c, const ScriptLine& line) {
    if (line.Is(1, "stop")) {
        StopWatcher(c.state);
        c.Print("watch stopped");
        return kPassed;
    }
    if (!sys::MessageBoxesSupported()) {
        c.Print("watch unsupported");
        return kPassed;
    }
    StartWatcher(c.state);
    c.Print(c.state.watcher ? "watching" : "watch failed");
    return kPassed;
}

// selfbox TEXT: the host itself shows an "Error" box, as a call would, to prove the watcher.
Outcome SelfBox(Context& c, const ScriptLine& line) {
    __atomic_add_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    bool shown = sys::ShowErrorBox(line.Rest());
    __atomic_sub_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    c.Print(shown ? "selfbox closed" : "selfbox unsupported");
    return kPassed;
}

// winstation hidden: the host moves itself to a window station nobody sees.
Outcome WindowStation(Context& c, const ScriptLine& line) {
    if (!line.Is(1, "hidden")) {
        return c.Error("winstation takes hidden");
    }
    c.Print(sys::EnterHiddenWindowStation() ? "window station hidden" : "window station unsupported");
    return kPassed;
}

// com mta: this thread enters the multithreaded COM apartment; the HRESULT in hex.
Outcome Com(Context& c, const ScriptLine& line) {
    if (!line.Is(1, "mta")) {
        return c.Error("com takes mta");
    }
    long result = 0;
    if (!sys::ComEnterMultithreaded(&result)) {
        c.Print("com unsupported");
        return kPassed;
    }
    Text out("com ");
    out.AppendHex(static_cast<uint32_t>(result));
    c.Print(out);
    return kPassed;
}

// numbers: the host's own C runtime formats 1.5 and reads "2.5" ("numbers 1.500000 2.5/3"),
// to show that the library left the process's locale alone.
Outcome Numbers(Context& c, const ScriptLine&) {
    char text[64];
    if (!sys::RuntimeNumbers(text, sizeof text)) {
        c.Print("numbers unsupported");
        return kPassed;
    }
    Text out("numbers ");
    out.Append(text);
    c.Print(out);
    return kPassed;
}

// child-sockets: starts a child program as a host starts one and prints how many sockets it
// inherited: "child sockets 0" (or "child sockets unsupported" when it could not start).
Outcome ChildSockets(Context& c, const ScriptLine&) {
    int count = sys::ChildSockets();
    Text out("child sockets ");
    if (count < 0) {
        out.Append("unsupported");
    } else {
        out.AppendUnsigned(static_cast<uint32_t>(count));
    }
    c.Print(out);
    return kPassed;
}

// close-stdout: closes standard output's handle as a host may, the value left as it was.
Outcome CloseStdout(Context& c, const ScriptLine&) {
    sys::CloseStandardOutput();
    c.Print("stdout closed");
    return kPassed;
}

// stdout-reopen PATH: the C runtime's stdout opened anew on the file (created anew).
Outcome ReopenStdout(Context& c, const ScriptLine& line) {
    if (line.Count() != 2) {
        return c.Error("stdout-reopen takes a path");
    }
    c.Print(sys::ReopenStandardOutput(line[1].utf8.Data()) ? "stdout reopened" : "stdout-reopen failed");
    return kPassed;
}

// "WHAT FIRST a UNIT SECOND b UNIT" when the system told both counts, else "WHAT unsupported".
Outcome PrintCounts(Context& c, const char* what, bool told, const char* first, uint64_t a, const char* second,
                    uint64_t b, const char* unit) {
    Text out(what);
    if (!told) {
        c.Print(out.Append(" unsupported"));
        return kPassed;
    }
    out.Append(" ").Append(first).Append(" ").AppendUnsigned(a).Append(unit);
    out.Append(" ").Append(second).Append(" ").AppendUnsigned(b).Append(unit);
    c.Print(out);
    return kPassed;
}

// resources: "resources threads 3 descriptors 7", what this process holds now.
Outcome Resources(Context& c, const ScriptLine&) {
    int threads = 0;
    int descriptors = 0;
    const bool told = sys::Resources(&threads, &descriptors);
    return PrintCounts(c, "resources", told, "threads", static_cast<uint32_t>(threads), "descriptors",
                       static_cast<uint32_t>(descriptors), "");
}

// memory: "memory rss 3312 KiB peak 22840 KiB", this process's resident memory now and at its peak.
Outcome Memory(Context& c, const ScriptLine&) {
    uint64_t resident = 0;
    uint64_t peak = 0;
    const bool told = sys::Memory(&resident, &peak);
    return PrintCounts(c, "memory", told, "rss", resident, "peak", peak, " KiB");
}

const Command kCommands[] = {
    {"close-stdout", CloseStdout, false},
    {"stdout-reopen", ReopenStdout, false},
    {"resources", Resources, false},
    {"memory", Memory, false},
    {"child-sockets", ChildSockets, false},
    {"selfbox", SelfBox, false},
    {"numbers", Numbers, false},
    {"winstation", WindowStation, false},
    {"com", Com, false},
    {"expect", Expect, true},
    {"expect-start", ExpectStart, true},
    {"expect-output", ExpectOutput, true},
    {"took", Took, true},
    {"elapsed", Elapsed, true},
    {"echo", Echo, false},
    {"mark", Mark, false},
    {"use", Use, true},
    {"sleep", Sleep, false},
    {"watch", Watch, false},
};

}  // namespace

CommandList FlowCommands() { return {kCommands, sizeof(kCommands) / sizeof(kCommands[0])}; }

}  // namespace mkhost
