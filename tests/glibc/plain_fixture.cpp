// Linked as a library usually is (shared C++ runtime, today's glibc): what the check must refuse.
#include <pthread.h>

#include <string>

static pthread_once_t once = PTHREAD_ONCE_INIT;
static void Nothing() {}

extern "C" __attribute__((visibility("default"))) int PlainFixture(const char* text) {
    pthread_once(&once, Nothing);
    return static_cast<int>(std::string(text).size());
}
