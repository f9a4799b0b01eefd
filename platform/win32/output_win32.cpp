// Trace output on Windows: what the C runtime's stream writes to, looked at as each exchange
// begins and as each write goes out. No handle, an invalid one, a directory (Wine's standard
// output when the host started with descriptor 1 closed), the NUL device and the library's own
// sockets take nothing; a file is written at once; a pipe or a console through the writer
// thread, whose wait is bounded. A broken pipe fails the write and raises nothing.
#include <windows.h>
#include <winternl.h>
#include <fcntl.h>
#include <io.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#endif

#include <cstring>
#include <mutex>

#include "../platform.h"
#include "output_writer.h"
#include "own_sockets.h"

namespace mk {
namespace platform {

namespace {

const size_t kPiece = kOutputPiece;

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
// ends at most 2 * length - 16 bytes into to; a load, at most at from + length. Under Wine the
// x86 DLL's IsUser at 100,000 users takes 243 ms to a file with it, 359 ms a byte at a time
// (to a pipe 237 against 280 ms).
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


size_t AsItStands(const char* from, size_t length, char* to) {
    std::memcpy(to, from, length);
    return length;
}

// Where a stream's writes go.
enum class Sink {
    kNowhere,  // nothing could ever read them: no handle, an invalid one, NUL, one of our sockets
    kFile,  // takes every write at once
    kHeld,  // may hold a write for as long as its reader wants: a pipe, a console, another device
};

struct Output {
    int descriptor = -1;
    HANDLE handle = INVALID_HANDLE_VALUE;
    Sink sink = Sink::kNowhere;
};

// The C runtime's handle of the stream; null when it has none (a process without a console has
// descriptor -2 for standard output, and its handle -2).
HANDLE HandleOf(int descriptor) {
    if (descriptor < 0) return nullptr;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2 ? nullptr : reinterpret_cast<HANDLE>(handle);
}

bool IsNullDevice(HANDLE handle) {
    IO_STATUS_BLOCK status;
    struct {
        ULONG type;
        ULONG characteristics;
    } device = {};
    const auto kDeviceInformation = static_cast<FS_INFORMATION_CLASS>(4);  // FileFsDeviceInformation
    return NtQueryVolumeInformationFile(handle, &status, &device, sizeof device, kDeviceInformation) == 0 &&
           device.type == FILE_DEVICE_NULL;
}

// FileStandardInfo needs no access right: a handle open for writing only answers it too.
bool IsDirectory(HANDLE handle) {
    FILE_STANDARD_INFO information;
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &information, sizeof information) != 0 &&
           information.Directory;
}

Sink SinkOf(HANDLE handle) {
    if (!handle || IsOwnSocket(reinterpret_cast<uintptr_t>(handle))) return Sink::kNowhere;
    SetLastError(NO_ERROR);
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            return IsDirectory(handle) ? Sink::kNowhere : Sink::kFile;
        case FILE_TYPE_CHAR:  // a console (an older system's console handle answers no device) or NUL
            return IsNullDevice(handle) ? Sink::kNowhere : Sink::kHeld;
        case FILE_TYPE_UNKNOWN:
            return GetLastError() == NO_ERROR ? Sink::kHeld : Sink::kNowhere;  // an error: not open
        default:
            return Sink::kHeld;
    }
}

Output Look(std::FILE* stream) {
    Output output;
    output.descriptor = _fileno(stream);
    output.handle = HandleOf(output.descriptor);
    output.sink = SinkOf(output.handle);
    return output;
}

// The last look, taken as each exchange begins and kept for the writes while the stream's
// handle stays the same and takes text. One that took none is looked at again at each write: a
// stream opened anew may well get the handle value its old one had. The library's own sockets
// are checked at each write: one may take that value between two looks.
std::mutex lookedLock;
Output looked;

Output LookForWrite(std::FILE* stream) {
    std::lock_guard<std::mutex> lock(lookedLock);
    const int descriptor = _fileno(stream);
    const HANDLE handle = HandleOf(descriptor);
    if (descriptor != looked.descriptor || handle != looked.handle || looked.sink == Sink::kNowhere) {
        looked = Look(stream);
    } else if (handle && IsOwnSocket(reinterpret_cast<uintptr_t>(handle))) {
        looked.sink = Sink::kNowhere;
    }
    return looked;
}

// The stream's translation mode: _O_TEXT, _O_BINARY, another (a wide text mode) or -1.
int ModeOf(int descriptor) {
    const int mode = _setmode(descriptor, _O_BINARY);
    if (mode != -1 && mode != _O_BINARY) _setmode(descriptor, mode);
    return mode;
}

// Each piece made CR LF in the buffer kept for it and written in binary: msvcrt's text mode
// converts a byte at a time.
size_t WriteTextToFile(int descriptor, const char* bytes, size_t length) {
    size_t done = 0;
    std::lock_guard<std::mutex> lock(convertedLock);
    _setmode(descriptor, _O_BINARY);
    while (done < length) {
        const size_t take = length - done < kPiece ? length - done : kPiece;
        const size_t used = WithCrLf(bytes + done, take, converted);
        const int written = _write(descriptor, converted, static_cast<unsigned>(used));
        if (written < 0 || static_cast<size_t>(written) < used) break;  // a full disk
        done += take;
    }
    _setmode(descriptor, _O_TEXT);
    return done;
}

}  // namespace

// A stream in text mode gets its LF as CR LF, as the C runtime's text mode writes them, made here.
size_t WriteOutput(std::FILE* stream, const char* bytes, size_t length, unsigned waitMilliseconds, unsigned* waited) {
    *waited = 0;
    const Output output = LookForWrite(stream);
    if (output.sink == Sink::kNowhere) return length;  // gone for good, as into NUL
    const int mode = ModeOf(output.descriptor);
    if (output.sink == Sink::kHeld && (mode == _O_TEXT || mode == _O_BINARY)) {
        size_t done = 0;
        if (HandToWriter(stream, output.handle, mode == _O_TEXT ? WithCrLf : AsItStands, bytes, length,
                         waitMilliseconds, waited, &done)) {
            return done;
        }
    }
    WaitForPieces();  // a piece still under way to this stream goes first
    std::fflush(stream);
    if (mode == _O_TEXT) return WriteTextToFile(output.descriptor, bytes, length);
    return WriteAsItStands(stream, bytes, length);
}

bool OutputDiscards(std::FILE* stream) {
    const Output output = Look(stream);
    std::lock_guard<std::mutex> lock(lookedLock);
    looked = output;
    return output.sink == Sink::kNowhere;
}

// Nothing handed to the writer thread for it is left to write: a pipe's own buffer cannot be
// read from its writing end.
bool OutputDrained(int descriptor) {
    const HANDLE handle = HandleOf(descriptor);
    return !handle || !WriterHolds(handle);
}

}  // namespace platform
}  // namespace mk
