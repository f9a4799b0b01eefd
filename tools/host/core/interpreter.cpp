// Running a script: lines, commands, timing, and the thread blocks.
#include "interpreter.h"

namespace mkhost {

// On null the caller must give up the command; the reason is already in problem.
IComponentBase* Context::NeedObject() {
    IComponentBase* object = Object();
    if (!object) {
        problem.Append("no object in slot ").AppendSigned(slot).Append(" (create one first)");
    }
    return object;
}

Outcome Context::Fail(const char* reason) {
    problem.Append(reason);
    return kCheckFailed;
}

// Differs from Fail in the outcome, which becomes exit code 2 and not 1. Both append to problem,
// which RunScript clears for each line.
Outcome Context::Error(const char* reason) {
    problem.Append(reason);
    return kScriptError;
}

// An unquoted 5 is method number 5, while "5" in quotes is looked up as a name. Numbers are not
// checked against GetNMethods, so a script can pass one the component does not have.
bool ResolveMethod(Context& context, IComponentBase* object, const Word& word, long* number) {
    int64_t value;
    if (!word.quoted && ParseSigned(word.utf8.Data(), &value)) {
        *number = static_cast<long>(value);
        return true;
    }
    *number = static_cast<ILanguageExtenderBase*>(object)->FindMethod(word.wide.Data());
    if (*number < 0) {
        context.problem.Append("no method ").AppendQuoted(word.wide.Data());
        return false;
    }
    return true;
}

namespace {

// Searches the groups in this order, and the first match wins if two share a name.
const Command* FindCommand(const char* name) {
    const CommandList lists[] = {ExportCommands(), ObjectCommands(), CallCommands(), FlowCommands()};
    for (const CommandList& list : lists) {
        for (size_t i = 0; i < list.count; ++i) {
            if (Equal(list.commands[i].name, name)) {
                return &list.commands[i];
            }
        }
    }
    return nullptr;
}

// text points into the script's buffer and is not copied, so the buffer must outlive the threads.
struct ThreadBlock {
    const char* text;
    size_t size;
    int firstLine;
};

struct ThreadJob {
    HostState* state;
    Output* out;
    ThreadBlock block;
    int slot;
    Outcome outcome;
};

void RunThreadJob(void* argument) {
    ThreadJob& job = *static_cast<ThreadJob*>(argument);
    job.outcome = RunScript(*job.state, *job.out, job.block.text, job.block.size, job.block.firstLine, job.slot);
}

// Relies on the numeric order of Outcome: kCheckFailed (1) and kScriptError (2) give kScriptError.
Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// Runs the collected blocks on threads of their own and appends their lines in block order.
Outcome JoinThreads(Context& context, ThreadBlock* blocks, size_t count) {
    // Same size as the blocks array in RunScript, whose limit keeps count from running past it.
    ThreadJob jobs[16];
    sys::Thread* threads[16] = {};
    for (size_t i = 0; i < count; ++i) {
        jobs[i].state = &context.state;
        // Each thread writes to an Output of its own, so lines of different threads do not mix.
        jobs[i].out = new Output(false);
        jobs[i].block = blocks[i];
        // The thread starts at the current slot but gets its own Context, so a change of slot
        // there does not reach this script.
        jobs[i].slot = context.slot;
        jobs[i].outcome = kPassed;
    }
    for (size_t i = 0; i < count; ++i) {
        threads[i] = sys::StartThread(RunThreadJob, &jobs[i]);
    }
    Outcome outcome = kPassed;
    // Goes through all threads even after a failure, because they use jobs, which lives in this
    // stack frame.
    for (size_t i = 0; i < count; ++i) {
        if (threads[i]) {
            sys::JoinThread(threads[i]);
        } else {
            jobs[i].outcome = kScriptError;
            jobs[i].out->Line("ERROR: the thread could not start");
        }
        Text prefix("thread ");
        prefix.AppendUnsigned(i + 1).Append(": ");
        jobs[i].out->MoveTo(context.out, prefix.Data());
        outcome = Worse(outcome, jobs[i].outcome);
        delete jobs[i].out;
    }
    Text line("joined ");
    line.AppendUnsigned(count).Append(count == 1 ? " thread" : " threads");
    context.Print(line);
    return outcome;
}

}  // namespace

// Also the body of each thread block, with firstLine and slot taken from the outer script. The
// first outcome other than kPassed ends the loop, and context.lineNumber then still names the line
// at fault.
Outcome RunScript(HostState& state, Output& out, const char* script, size_t size, int firstLine, int slot) {
    Context context(state, out);
    context.slot = slot;
    ScriptLine* line = new ScriptLine();
    ThreadBlock blocks[16];
    size_t blockCount = 0;
    const char* blockStart = nullptr;
    int blockLine = 0;
    Outcome outcome = kPassed;
    const char* p = script;
    const char* end = script + size;
    for (int number = firstLine; p < end && outcome == kPassed; ++number) {
        const char* stop = p;
        while (stop < end && *stop != '\n') {
            ++stop;
        }
        const char* lineStart = p;
        size_t lineSize = static_cast<size_t>(stop - p);
        // Steps over the newline; a last line without one ends at end. For "ab\nc" the first line
        // has size 2 and p moves to offset 3.
        p = stop < end ? stop + 1 : end;
        context.lineNumber = number;
        context.problem.Clear();
        Text error;
        // Lines inside a thread block are parsed here too, so a malformed one stops the script
        // before the block runs.
        if (!line->Parse(lineStart, lineSize, &error)) {
            context.problem.Append(error);
            outcome = kScriptError;
            break;
        }
        if (line->Count() == 0 || (*line)[0].utf8.Data()[0] == '#') {
            continue;
        }
        if (blockStart) {  // inside "thread": only "end" counts
            if (line->Is(0, "end")) {
                // The block ends where the "end" line starts. Blocks do not nest: an inner
                // "thread" is skipped as text, and the first "end" closes the block.
                blocks[blockCount++] = {blockStart, static_cast<size_t>(lineStart - blockStart), blockLine};
                blockStart = nullptr;
            }
            continue;
        }
        if (line->Is(0, "thread")) {
            if (blockCount == 16) {
                outcome = context.Error("at most 16 threads before a join");
                break;
            }
            blockStart = p;
            blockLine = number + 1;
            continue;
        }
        if (line->Is(0, "join")) {
            context.out.BeginGroup();
            outcome = JoinThreads(context, blocks, blockCount);
            if (outcome != kPassed) {
                context.problem.Append("a thread failed");
            }
            // Frees the 16 places, so a script may run more blocks in total if it joins in
            // between.
            blockCount = 0;
            continue;
        }
        // A quoted first word is not looked up and ends as an unknown command.
        const Command* command = (*line)[0].quoted ? nullptr : FindCommand((*line)[0].utf8.Data());
        if (!command) {
            context.problem.Append("unknown command ").Append((*line)[0].utf8);
            outcome = kScriptError;
            break;
        }
        // Checks leave lastElapsed alone, so several in a row can test the time of the same
        // action.
        if (command->check) {
            outcome = command->run(context, *line);
            continue;
        }
        context.out.BeginGroup();
        uint64_t started = sys::NowMicroseconds();
        outcome = command->run(context, *line);
        context.lastElapsed = sys::NowMicroseconds() - started;
    }
    // Tested only after a clean run, so an earlier failure keeps its own message.
    if (outcome == kPassed && blockStart) {
        context.problem.Append("thread without end");
        outcome = kScriptError;
    }
    if (outcome == kPassed && blockCount) {
        context.problem.Append("thread blocks without join");
        outcome = kScriptError;
    }
    if (outcome != kPassed) {
        Text report(outcome == kCheckFailed ? "FAILED line " : "ERROR line ");
        report.AppendSigned(context.lineNumber).Append(": ").Append(context.problem);
        out.Line(report);
    }
    delete line;
    return outcome;
}

}  // namespace mkhost
