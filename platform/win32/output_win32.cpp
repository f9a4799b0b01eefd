// Trace output on Windows: a broken pipe fails the write and raises nothing; a pipe nobody reads
// holds WriteFile, as it holds the host's own output.
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <memory>

#include "../platform.h"

namespace mk {
namespace platform {

namespace {

const size_t kPiece = 64 * 1024;  // source bytes a binary write takes at most; twice that out

size_t WriteAsItStands(std::FILE* stream, const char* bytes, size_t length) {
    size_t written = std::fwrite(bytes, 1, length, stream);
    std::fflush(stream);
    return written;
}

}  // namespace

// A stream in text mode gets its LF as CR LF, as the C runtime's text mode writes them, but
// made here in one pass and written in binary: msvcrt converts a byte at a time.
size_t WriteOutput(std::FILE* stream, const char* bytes, size_t length, unsigned, unsigned* waited) {
    *waited = 0;
    std::fflush(stream);
    const int descriptor = _fileno(stream);
    const int mode = descriptor < 0 ? -1 : _setmode(descriptor, _O_BINARY);
    if (mode != _O_TEXT) {  // binary already (a test's file), or no descriptor
        if (mode != -1) _setmode(descriptor, mode);
        return WriteAsItStands(stream, bytes, length);
    }
    std::unique_ptr<char[]> out(new char[2 * kPiece]);
    size_t done = 0;
    while (done < length) {
        const size_t take = length - done < kPiece ? length - done : kPiece;
        size_t used = 0;
        char* to = out.get();
        for (size_t i = 0; i < take; ++i) {  // no branch: a CR goes down each time, kept before a LF
            const char c = bytes[done + i];
            to[used] = '\r';
            used += c == '\n';
            to[used++] = c;
        }
        const size_t written = std::fwrite(out.get(), 1, used, stream);
        std::fflush(stream);
        if (written < used) break;  // the pipe's reader went: the rest is left out
        done += take;
    }
    _setmode(descriptor, _O_TEXT);
    return done;
}

bool OutputDiscards(std::FILE*) { return false; }

}  // namespace platform
}  // namespace mk
