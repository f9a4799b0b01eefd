// The writer thread: started when first needed, it holds a reference on this library while it
// lives, so that a host freeing the library never unmaps the code it runs, and ends (giving the
// reference back) after a while with nothing to write. One piece at a time is handed over.
#include "output_writer.h"

#include <mutex>

namespace mk {
namespace platform {

namespace {

const ULONGLONG kIdleMilliseconds = 200;
// How long a piece handed to an idle writer may take before the output counts as holding it,
// whatever the caller's bound: the thread's own start and the write itself, on a busy machine.
const long long kAtOnceMicroseconds = 50 * 1000;

enum class Piece { kNone, kHanded, kWriting };

SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE toWriter = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE toCaller = CONDITION_VARIABLE_INIT;
bool running = false;
Piece piece = Piece::kNone;
std::FILE* flushFirst = nullptr;  // a stream whose own buffer goes out before the piece
HANDLE target = nullptr;
size_t pieceSize = 0;
size_t pieceWritten = 0;  // what the last piece's writes took
char buffer[2 * kOutputPiece];

std::mutex callerLock;  // one caller at a time: a piece's outcome is read by the caller that handed it

long long Microseconds() {
    static const long long frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency;
}

size_t WritePiece(std::FILE* stream, HANDLE output, const char* bytes, size_t size) {
    if (stream) std::fflush(stream);
    size_t written = 0;
    while (written < size) {
        DWORD took = 0;
        if (!WriteFile(output, bytes + written, static_cast<DWORD>(size - written), &took, nullptr) || took == 0) break;
        written += took;
    }
    return written;
}

DWORD WINAPI WriterMain(void* module) {
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        const ULONGLONG idleSince = GetTickCount64();
        while (piece != Piece::kHanded) {
            const ULONGLONG idle = GetTickCount64() - idleSince;
            if (idle >= kIdleMilliseconds) {
                running = false;
                ReleaseSRWLockExclusive(&lock);
                FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
            }
            SleepConditionVariableSRW(&toWriter, &lock, static_cast<DWORD>(kIdleMilliseconds - idle), 0);
        }
        piece = Piece::kWriting;
        std::FILE* stream = flushFirst;
        const HANDLE output = target;
        const size_t size = pieceSize;
        ReleaseSRWLockExclusive(&lock);
        const size_t written = WritePiece(stream, output, buffer, size);
        AcquireSRWLockExclusive(&lock);
        pieceWritten = written;
        piece = Piece::kNone;
        WakeAllConditionVariable(&toCaller);
    }
}

bool StartWriter() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WriterMain), &self)) {
        return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, WriterMain, self, 0, nullptr);
    if (!thread) {
        FreeLibrary(self);
        return false;
    }
    CloseHandle(thread);
    running = true;
    return true;
}

// Waits, the lock held, until no piece is under way or the deadline passes (false); adds the
// time waited to *waited.
bool WaitForWriter(long long deadline, long long* waited) {
    while (piece != Piece::kNone) {
        const long long start = Microseconds();
        if (start >= deadline) return false;
        SleepConditionVariableSRW(&toCaller, &lock, static_cast<DWORD>((deadline - start + 999) / 1000), 0);
        *waited += Microseconds() - start;
    }
    return true;
}

}  // namespace

bool WriteBounded(std::FILE* stream, HANDLE output, PieceMaker make, const char* source, size_t length,
                  unsigned waitMilliseconds, unsigned* waited, size_t* done) {
    std::lock_guard<std::mutex> caller(callerLock);
    const long long deadline = Microseconds() + static_cast<long long>(waitMilliseconds) * 1000;
    long long waitedMicroseconds = 0;
    *done = 0;
    AcquireSRWLockExclusive(&lock);
    bool started = running || StartWriter();
    std::FILE* flush = stream;
    while (started && *done < length && WaitForWriter(deadline, &waitedMicroseconds)) {
        if (!running && !StartWriter()) break;  // it ended while idle and cannot start again
        const size_t take = length - *done < kOutputPiece ? length - *done : kOutputPiece;
        pieceSize = make(source + *done, take, buffer);
        flushFirst = flush;
        flush = nullptr;
        target = output;
        piece = Piece::kHanded;
        WakeConditionVariable(&toWriter);
        const long long atOnce = Microseconds() + kAtOnceMicroseconds;
        if (!WaitForWriter(deadline > atOnce ? deadline : atOnce, &waitedMicroseconds)) {
            *done += take;  // under way: it goes out whole once the output takes it
            break;
        }
        if (pieceWritten < pieceSize) break;  // refused: the reader has gone
        *done += take;
    }
    ReleaseSRWLockExclusive(&lock);
    *waited = static_cast<unsigned>(waitedMicroseconds / 1000);
    return started;
}

}  // namespace platform
}  // namespace mk
