// Trace output on Windows: a broken pipe fails the write and raises nothing; a pipe nobody reads
// holds WriteFile, as it holds the host's own output.
#include "../platform.h"

namespace mk {
namespace platform {

size_t WriteOutput(std::FILE* stream, const char* bytes, size_t length, unsigned, unsigned* waited) {
    *waited = 0;
    size_t written = std::fwrite(bytes, 1, length, stream);
    std::fflush(stream);
    return written;
}

}  // namespace platform
}  // namespace mk
