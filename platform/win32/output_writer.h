// Writes to an output that may hold a write for good (a pipe nobody reads, a console whose
// output is paused): a thread of its own does each WriteFile, so that a caller waits at most its
// bound. A piece handed over goes out whole once the output takes it, and nothing after it goes
// out before; the caller returns once it is handed (AwaitOutput waits for it).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdio>

namespace mk {
namespace platform {

const size_t kOutputPiece = 64 * 1024;  // source bytes a piece takes at most; twice that out

// Fills the writer's buffer (room for 2 * kOutputPiece bytes) with the piece as it goes out,
// and answers its length.
typedef size_t (*PieceMaker)(const char* from, size_t length, char* to);

// Writes length bytes of source to output, after what stream's own buffer holds, in pieces
// made by make, each handed over once the one before has gone out: waits for that at most
// waitMilliseconds in all, or the 50 ms a piece may take to go out at once (*waited: how long
// it did). *done: the source bytes handed over; none when the writer is still held by an
// earlier piece. false when no writer thread can run (then nothing is written).
bool HandToWriter(std::FILE* stream, HANDLE output, PieceMaker make, const char* source, size_t length,
                  unsigned waitMilliseconds, unsigned* waited, size_t* done);
// Some piece handed over for output is not written yet.
bool WriterHolds(HANDLE output);
// Waits for the pieces handed over, each at most until the bound it was handed with has passed.
void WaitForPieces();

}  // namespace platform
}  // namespace mk
