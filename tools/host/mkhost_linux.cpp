// The Linux host program: a g++-built host that dlopens the add-in.
#include "core/host_main.h"

int main(int argc, char** argv) { return mkhost::HostMain(argc, argv); }
