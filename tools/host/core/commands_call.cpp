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

// call NAME|NUMBER [args...]: CallAsFunc with a sentinel result.
//   call IsUser bob       ->  returned true, result bool false
//   call Close            ->  returned true, result untouched
Outcome Call(Context& c, const ScriptLine& line) {
    IComponentBase* o = c.NeedObject();
    if (!o) {
        return kScriptError;
    }
    if (line.Count() < 2) {
        return c.Error("call needs a method name or number");
    }
    long method;
    if (!ResolveMethod(c, o, line[1], &method)) {
        Text out;
        out.Append(c.problem);
        c.problem.Clear();
        c.Print(out);
        return kPassed;
    }
    Arguments* arguments = new Arguments();
    if (!BuildArguments(c, line, 2, arguments)) {
        delete arguments;
        return kScriptError;
    }
    Variant result;
    FillSentinel(&result);
    __atomic_add_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    bool answer = static_cast<ILanguageExtenderBase*>(o)->CallAsFunc(method, &result, arguments->Params(),
                                                                      arguments->Count());
    __atomic_sub_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    delete arguments;
    Text out(answer ? "returned true, result " : "returned false, result ");
    DescribeResult(result, *c.state.memory, &out);
    c.Print(out);
    return kPassed;
}

// callproc NAME|NUMBER [args...]: CallAsProc.
Outcome CallProc(Context& c, const ScriptLine& line) {
    IComponentBase* o = c.NeedObject();
    if (!o) {
        return kScriptError;
    }
    if (line.Count() < 2) {
        return c.Error("callproc needs a method name or number");
    }
    long method;
    if (!ResolveMethod(c, o, line[1], &method)) {
        Text out;
        out.Append(c.problem);
        c.problem.Clear();
        c.Print(out);
        return kPassed;
    }
    Arguments* arguments = new Arguments();
    if (!BuildArguments(c, line, 2, arguments)) {
        delete arguments;
        return kScriptError;
    }
    __atomic_add_fetch(&c.state.callsUnderWay, 1, __ATOMIC_SEQ_CST);
    bool answer =
        static_cast<ILanguageExtenderBase*>(o)->CallAsProc(method, arguments->Params(), arguments->Count());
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
