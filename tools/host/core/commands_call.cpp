// Calling methods: CallAsFunc and CallAsProc with parameters built from the script.
#include "interpreter.h"
#include "variant.h"

namespace mkhost {

namespace {

bool BuildArguments(Context& c, const ScriptLine& line, size_t first, Arguments* arguments) {
    for (size_t i = first; i < line.Count(); ++i) {
        Text error;
        if (!arguments->Add(line[i], &error)) {
            c.problem.Append(error);
            return false;
        }
    }
    return true;
}

// What call and callproc share: the object, the method (by name or number), the arguments.
// Answers kPassed with *arguments set when the call can go ahead; an unknown method is printed
// and answers kPassed with *arguments null.
Outcome PrepareCall(Context& c, const ScriptLine& line, const char* command, IComponentBase** object, long* method,
                    Arguments** arguments) {
    *arguments = nullptr;
    *object = c.NeedObject();
    if (!*object) {
        return kScriptError;
    }
    if (line.Count() < 2) {
        Text error(command);
        error.Append(" needs a method name or number");
        return c.Error(error.Data());
    }
    if (!ResolveMethod(c, *object, line[1], method)) {
        Text out;
        out.Append(c.problem);
        c.problem.Clear();
        c.Print(out);
        return kPassed;
    }
    Arguments* built = new Arguments();
    if (!BuildArguments(c, line, 2, built)) {
        delete built;
        return kScriptError;
    }
    *arguments = built;
    return kPassed;
}

// call NAME|NUMBER [args...]: CallAsFunc with a sentinel result.
//   call IsUser bob       ->  returned true, result bool false
//   call Close            ->  returned true, result untouched
Outcome Call(Context& c, const ScriptLine& line) {
    IComponentBase* o;
    long method;
    Arguments* arguments;
    Outcome prepared = PrepareCall(c, line, "call", &o, &method, &arguments);
    if (!arguments) {
        return prepared;
    }
    Variant result;
    FillSentinel(&result);
    __atomic_add_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    bool answer =
        static_cast<ILanguageExtenderBase*>(o)->CallAsFunc(method, &result, arguments->Params(), arguments->Count());
    __atomic_sub_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    delete arguments;
    Text out(answer ? "returned true, result " : "returned false, result ");
    DescribeResult(result, *c.state.memory, &out);
    c.Print(out);
    return kPassed;
}

// callproc NAME|NUMBER [args...]: CallAsProc.
Outcome CallProc(Context& c, const ScriptLine& line) {
    IComponentBase* o;
    long method;
    Arguments* arguments;
    Outcome prepared = PrepareCall(c, line, "callproc", &o, &method, &arguments);
    if (!arguments) {
        return prepared;
    }
    __atomic_add_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    bool answer = static_cast<ILanguageExtenderBase*>(o)->CallAsProc(method, arguments->Params(), arguments->Count());
    __atomic_sub_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    delete arguments;
    c.Print(answer ? "bool true" : "bool false");
    return kPassed;
}

const Command kCommands[] = {
    {"call", Call, false},
    {"callproc", CallProc, false},
};

}  // namespace

CommandList CallCommands() { return {kCommands, sizeof(kCommands) / sizeof(kCommands[0])}; }

}  // namespace mkhost
