// Standard output for the usage text (the core writes only to the results channel).
#include "runner.h"

#include "core/sys.h"

namespace mkhost {

void PrintToStandardOutput(const char* text) { sys::WriteStandardOutput(text, Length(text)); }

}  // namespace mkhost
