// Result lines of a script.
#include "output.h"

namespace mkhost {

// Collects result lines under one mutex, so threads can share an Output. Line stores each text as
// the last line and in the current group, then writes it at once or keeps it. Kept lines travel on
// when MoveTo replays them through another Output's Line.
Output::Output(bool writeAtOnce) : immediate(writeAtOnce), mutex(sys::NewMutex()) {}

Output::~Output() { sys::DeleteMutex(mutex); }

void Output::Line(const Text& line) {
    sys::Lock(mutex);
    last.Assign(line.Data());
    group.AppendChar('\n').Append(line);
    if (immediate) {
        Text withEnd;
        withEnd.Append(line).AppendChar('\n');
        sys::WriteOutput(withEnd.Data(), withEnd.Size());
    } else {
        kept.Append(line).AppendChar('\n');
    }
    sys::Unlock(mutex);
}

void Output::Line(const char* line) {
    Text text(line);
    Line(text);
}

void Output::BeginGroup() {
    sys::Lock(mutex);
    group.Clear();
    sys::Unlock(mutex);
}

bool Output::GroupHas(const char* line) {
    Text needle;
    needle.AppendChar('\n').Append(line);
    sys::Lock(mutex);
    bool found = false;
    const char* g = group.Data();
    size_t n = needle.Size();
    // Whole lines only: with the group "\na\nbc", looking for "b" matches "\nb" at 2, but the next
    // byte is 'c', so it isn't found.
    for (size_t i = 0; !found && i + n <= group.Size(); ++i) {
        found = SameBytes(g + i, needle.Data(), n) && (i + n == group.Size() || g[i + n] == '\n');
    }
    sys::Unlock(mutex);
    return found;
}

void Output::LastLine(Text* out) {
    sys::Lock(mutex);
    out->Assign(last.Data());
    sys::Unlock(mutex);
}

// target must be another Output: this mutex stays held while target.Line takes its own.
void Output::MoveTo(Output& target, const char* prefix) {
    sys::Lock(mutex);
    const char* p = kept.Data();
    const char* end = p + kept.Size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\n') {
            ++stop;
        }
        Text line(prefix);
        line.Append(p, static_cast<size_t>(stop - p));
        target.Line(line);
        p = stop + 1;
    }
    kept.Clear();
    sys::Unlock(mutex);
}

}  // namespace mkhost
