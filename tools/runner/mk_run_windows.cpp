// mk-run for Windows: the Windows host program's entry point and runtime pieces (no C runtime,
// Microsoft ABI), entering the runner where the script host would start.
#define HostMain RunnerMain
#include "host/mkhost_windows.cpp"
