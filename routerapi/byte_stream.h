// The only thing the wire layer knows of a connection: bytes out, bytes in.
#pragma once

#include <cstddef>

#include "../platform/platform.h"

namespace mk {
namespace routerapi {

using platform::IoResult;
using platform::IoStatus;

class ByteStream {
public:
    virtual ~ByteStream() {}
    // Sends all or part of data: kDone and the bytes sent, kTimedOut (the peer was not ready
    // within the silence time-out) or kFailed.
    virtual IoResult Send(const void* data, size_t length) = 0;
    // Receives up to capacity bytes: kDone and the count, kClosed, kTimedOut or kFailed.
    virtual IoResult Receive(void* data, size_t capacity) = 0;
    // The wire calls this as an exchange's sentence starts going out or coming in, and again
    // each time a whole sentence has arrived: a stream with a silence time-out counts it from here.
    virtual void RestartSilenceClock() {}
    // The wire spent this long on work of its own (writing its trace, waits for the output
    // included) since the clock last restarted or this was last told: no silence of the peer's,
    // so a stream with a silence time-out moves its end on by as much.
    virtual void LeaveOutOfSilence(long long milliseconds) { (void)milliseconds; }
};

}  // namespace routerapi
}  // namespace mk
