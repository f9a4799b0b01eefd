// Where a script's result lines go. The main script's lines are written out at once (so a
// crash keeps everything before it); a thread's lines wait until the thread is joined.
#pragma once

#include "sys.h"
#include "text.h"

namespace mkhost {

class Output {
public:
    explicit Output(bool immediate);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Line(const Text& line);  // any thread
    void Line(const char* line);
    // The lines of one command: what expect-output searches.
    void BeginGroup();
    bool GroupHas(const char* line);
    void LastLine(Text* out);
    // Hands every kept line to target, each behind prefix.
    void MoveTo(Output& target, const char* prefix);

private:
    bool immediate;
    sys::Mutex* mutex;
    Text last;
    Text group;  // lines joined by "\n", with a leading "\n"
    Text kept;
};

}  // namespace mkhost
