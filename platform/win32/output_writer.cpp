// The writer thread: started when a call first needs it and ended when the call returns with
// nothing left to write. While it lives it holds a reference on this library, so that a host
// freeing the library never unmaps the code it runs: one left holding a piece nobody reads ends
// (giving the reference back) once it has written that and then had nothing to write for a
// while. Pieces wait for it in a short queue, so that it writes one after another while the
// caller makes the next.
#include "output_writer.h"

#include <mutex>

#include "../output_await.h"

namespace mk {
namespace platform {

namespace {

const ULONGLONG kIdleMilliseconds = 200;
// How long a piece may take to go out once the writer begins it before the output counts as
// holding it, whatever the bound it was handed with: the write itself on a busy machine.
const long long kAtOnceMicroseconds = 50 * 1000;
const int kQueued = 3;  // pieces handed over and not yet written, the one being written among them
const DWORD kEndMilliseconds = 1000;  // for an idle writer to end: at once, but on a stalled machine

struct Queued {
    std::FILE* flushFirst;  // a stream whose own buffer goes out before the piece
    HANDLE target;
    size_t size;
    long long deadline;  // when whoever waits for the piece stops waiting (µs)
    char bytes[2 * kOutputPiece];
};

// All below under lock, but a piece's bytes: the writer reads the first queued, a caller fills
// the one after the last.
SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE toWriter = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE toCaller = CONDITION_VARIABLE_INIT;
bool running = false;
bool stopWanted = false;  // end once nothing is queued
HANDLE writerThread = nullptr;  // the last one started, until a call's end waits for it
Queued queue[kQueued];
int first = 0;  // the piece being written, or the next to be
int queued = 0;
long long writingSince = 0;  // when the writer began the first piece (µs)

std::mutex callerLock;  // one caller at a time fills the free piece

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

// A failed write drops the rest of the piece: the reader has gone.
void WritePiece(const Queued& piece) {
    if (piece.flushFirst) std::fflush(piece.flushFirst);
    size_t written = 0;
    DWORD took = 0;
    while (written < piece.size &&
           WriteFile(piece.target, piece.bytes + written, static_cast<DWORD>(piece.size - written), &took, nullptr) &&
           took > 0) {
        written += took;
    }
}

DWORD WINAPI WriterMain(void* module) {
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        const ULONGLONG idleSince = GetTickCount64();
        while (queued == 0) {
            const ULONGLONG idle = GetTickCount64() - idleSince;
            if (stopWanted || idle >= kIdleMilliseconds) {
                running = false;
                ReleaseSRWLockExclusive(&lock);
                FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
            }
            SleepConditionVariableSRW(&toWriter, &lock, static_cast<DWORD>(kIdleMilliseconds - idle), 0);
        }
        writingSince = Microseconds();
        const Queued& piece = queue[first];
        ReleaseSRWLockExclusive(&lock);
        WritePiece(piece);
        AcquireSRWLockExclusive(&lock);
        first = (first + 1) % kQueued;
        --queued;
        WakeAllConditionVariable(&toCaller);
    }
}

bool StartWriter() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WriterMain), &self)) {
        return false;
    }
    HANDLE thread = CreateThread(nullptr, 64 * 1024, WriterMain, self, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        FreeLibrary(self);
        return false;
    }
    if (writerThread) CloseHandle(writerThread);  // one that ended after holding a piece
    writerThread = thread;
    running = true;
    stopWanted = false;
    return true;
}

// Waits, the lock held, until at most `left` pieces are queued, or until the deadline has passed
// and so has the time the piece being written may take to go out (false); adds the time waited
// to *waited.
bool WaitForWriter(int left, long long deadline, long long* waited) {
    while (queued > left) {
        const long long start = Microseconds();
        const long long atOnce = writingSince + kAtOnceMicroseconds;
        const long long until = deadline > atOnce ? deadline : atOnce;
        if (start >= until) return false;
        SleepConditionVariableSRW(&toCaller, &lock, static_cast<DWORD>((until - start + 999) / 1000), 0);
        *waited += Microseconds() - start;
    }
    return true;
}

// The lock held: until nothing is queued, each piece waited for at most until its own deadline.
void WaitForQueued() {
    long long waited = 0;
    while (queued > 0 && WaitForWriter(queued - 1, queue[(first + queued - 1) % kQueued].deadline, &waited)) {
    }
}

}  // namespace

bool HandToWriter(std::FILE* stream, HANDLE output, PieceMaker make, const char* source, size_t length,
                  unsigned waitMilliseconds, unsigned* waited, size_t* done) {
    std::lock_guard<std::mutex> caller(callerLock);
    const long long deadline = Microseconds() + static_cast<long long>(waitMilliseconds) * 1000;
    long long waitedMicroseconds = 0;
    *done = 0;
    AcquireSRWLockExclusive(&lock);
    const bool started = running || StartWriter();
    std::FILE* flush = stream;
    while (started && *done < length && WaitForWriter(kQueued - 1, deadline, &waitedMicroseconds)) {
        Queued& piece = queue[(first + queued) % kQueued];  // free: the writer takes only queued ones
        ReleaseSRWLockExclusive(&lock);
        const size_t take = length - *done < kOutputPiece ? length - *done : kOutputPiece;
        piece.size = make(source + *done, take, piece.bytes);
        piece.flushFirst = flush;
        piece.target = output;
        piece.deadline = deadline;
        flush = nullptr;
        AcquireSRWLockExclusive(&lock);
        if (!running && !StartWriter()) break;  // another call's end stopped it, and none starts now
        if (queued == 0) writingSince = Microseconds();  // its time to go out counts from now
        ++queued;
        WakeConditionVariable(&toWriter);
        *done += take;  // handed over: it goes out whole once the output takes it
    }
    ReleaseSRWLockExclusive(&lock);
    *waited = static_cast<unsigned>(waitedMicroseconds / 1000);
    return started;
}

bool WriterHolds(HANDLE output) {
    AcquireSRWLockExclusive(&lock);
    bool holds = false;
    for (int i = 0; i < queued; ++i) holds = holds || queue[(first + i) % kQueued].target == output;
    ReleaseSRWLockExclusive(&lock);
    return holds;
}

void WaitForPieces() {
    AcquireSRWLockExclusive(&lock);
    WaitForQueued();
    ReleaseSRWLockExclusive(&lock);
}

// The writer, with nothing left, ends before the call returns: a call leaves no thread behind.
void AwaitOutput() {
    AcquireSRWLockExclusive(&lock);
    WaitForQueued();
    HANDLE ending = nullptr;
    if (queued == 0 && writerThread) {
        stopWanted = true;
        ending = writerThread;
        writerThread = nullptr;
        WakeConditionVariable(&toWriter);
    }
    ReleaseSRWLockExclusive(&lock);
    if (ending) {
        WaitForSingleObject(ending, kEndMilliseconds);
        CloseHandle(ending);
    }
}

}  // namespace platform
}  // namespace mk
