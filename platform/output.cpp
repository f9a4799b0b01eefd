// The bound all of our output shares, the same on every platform; the writes themselves are
// the platform's (WriteOutput).
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform.h"

namespace mk {
namespace platform {

namespace {

std::mutex boundLock;  // one writer at a time holds the outputs' allowance
unsigned waitedSoFar = 0;  // ms waited for the outputs since one last took a write at once
std::vector<int> behind;  // descriptors of outputs that dropped text, until their readers catch up

int DescriptorOf(std::FILE* stream) {
#ifdef _WIN32
    return _fileno(stream);
#else
    return fileno(stream);
#endif
}

}  // namespace

size_t WriteBounded(std::FILE* stream, const char* bytes, size_t length) {
    std::lock_guard<std::mutex> lock(boundLock);
    behind.erase(std::remove_if(behind.begin(), behind.end(), OutputDrained), behind.end());
    const unsigned bound = SilenceTimeout();
    const unsigned wait = !behind.empty() || waitedSoFar >= bound ? 0 : bound - waitedSoFar;
    unsigned waited = 0;
    const size_t written = WriteOutput(stream, bytes, length, wait, &waited);
    if (written < length) {
        const int descriptor = DescriptorOf(stream);
        if (std::find(behind.begin(), behind.end(), descriptor) == behind.end()) behind.push_back(descriptor);
    }
    waitedSoFar = written == length && waited == 0 ? 0 : waitedSoFar + waited;
    return written;
}

}  // namespace platform
}  // namespace mk
