// The host program's body, shared by the Linux and the Windows entry points.
#pragma once

namespace mkhost {

// argv in UTF-8; answers the exit code (0 passed, 1 a check failed, 2 script or library wrong).
int HostMain(int argc, char** argv);

}  // namespace mkhost
