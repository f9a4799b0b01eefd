// mk-run for Linux: a g++-built host that dlopens the add-in.
#include "runner.h"

int main(int argc, char** argv) { return mkhost::RunnerMain(argc, argv); }
