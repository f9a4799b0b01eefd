// Trace output on Windows: a broken pipe fails the write and raises nothing; a pipe nobody reads
// holds WriteFile, as it holds the host's own output.
#include <fcntl.h>
#include <io.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#endif

#include <mutex>

#include "../platform.h"

namespace mk {
namespace platform {

namespace {

const size_t kPiece = 64 * 1024;  // source bytes a binary write takes at most; twice that out

std::mutex convertedLock;  // one text-mode write at a time through the buffer below
char converted[2 * kPiece];

size_t WriteAsItStands(std::FILE* stream, const char* bytes, size_t length) {
    size_t written = std::fwrite(bytes, 1, length, stream);
    std::fflush(stream);
    return written;
}

// Each of from's length bytes to to, a CR before each LF; to has room for twice length.
size_t WithCrLfBytewise(const char* from, size_t length, char* to) {
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {  // no branch: a CR goes down each time, kept before a LF
        const char c = from[i];
        to[used] = '\r';
        used += c == '\n';
        to[used++] = c;
    }
    return used;
}

#if defined(__i386__) || defined(__x86_64__)
bool HasSse2() {
#ifdef __SSE2__
    return true;
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (d & bit_SSE2) != 0;
#endif
}

const bool kBlocks = HasSse2();

// The same, 16 bytes a step. A block goes down whole; at each of its LFs a CR goes in and the
// block's rest from that LF on goes down again from the source, one byte further on. A store
// ends at most 2 * length - 16 bytes into to; a load, at most at from + length.
__attribute__((target("sse2"))) size_t WithCrLfByBlocks(const char* from, size_t length, char* to) {
    const __m128i lf = _mm_set1_epi8('\n');
    size_t i = 0;
    size_t used = 0;
    while (length - i >= 32) {  // a rest reloaded from past the block's end stays inside
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + used), block);
        unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        size_t start = 0;  // the block's first byte not yet counted in used
        while (lfs != 0) {
            const size_t at = static_cast<size_t>(__builtin_ctz(lfs));
            lfs &= lfs - 1;
            used += at - start;
            to[used++] = '\r';
            start = at;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + used),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + at)));
        }
        used += 16 - start;
        i += 16;
    }
    return used + WithCrLfBytewise(from + i, length - i, to + used);
}

size_t WithCrLf(const char* from, size_t length, char* to) {
    return kBlocks ? WithCrLfByBlocks(from, length, to) : WithCrLfBytewise(from, length, to);
}
#else
size_t WithCrLf(const char* from, size_t length, char* to) { return WithCrLfBytewise(from, length, to); }
#endif

}  // namespace

// A stream in text mode gets its LF as CR LF, as the C runtime's text mode writes them, but
// made here and written in binary, one write a piece: msvcrt converts a byte at a time.
size_t WriteOutput(std::FILE* stream, const char* bytes, size_t length, unsigned, unsigned* waited) {
    *waited = 0;
    std::fflush(stream);
    const int descriptor = _fileno(stream);
    const int mode = descriptor < 0 ? -1 : _setmode(descriptor, _O_BINARY);
    if (mode != _O_TEXT) {  // binary already (a test's file), or no descriptor
        if (mode != -1) _setmode(descriptor, mode);
        return WriteAsItStands(stream, bytes, length);
    }
    size_t done = 0;
    {
        std::lock_guard<std::mutex> lock(convertedLock);
        while (done < length) {
            const size_t take = length - done < kPiece ? length - done : kPiece;
            const size_t used = WithCrLf(bytes + done, take, converted);
            const int written = _write(descriptor, converted, static_cast<unsigned>(used));
            if (written < 0 || static_cast<size_t>(written) < used) break;  // the pipe's reader went
            done += take;
        }
    }
    _setmode(descriptor, _O_TEXT);
    return done;
}

bool OutputDiscards(std::FILE*) { return false; }

bool OutputDrained(int) { return true; }

}  // namespace platform
}  // namespace mk
