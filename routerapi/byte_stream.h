// The only thing the wire layer knows of a connection: bytes out, bytes in.
#pragma once

namespace mk {
namespace routerapi {

// Send or Receive: the peer was not ready within the silence time-out.
const int kStreamTimedOut = -2;

class ByteStream {
public:
    virtual ~ByteStream() {}
    // Sends all or part of data; answers the bytes sent, kStreamTimedOut, or another < 0 on failure.
    virtual int Send(const void* data, int length) = 0;
    // Receives up to capacity bytes; answers the count, 0 when the peer closed, kStreamTimedOut,
    // or another < 0 on failure.
    virtual int Receive(void* data, int capacity) = 0;
    // The wire calls this as an exchange's sentence starts going out or coming in, and again
    // each time a whole sentence has arrived: a stream with a silence time-out counts it from here.
    virtual void RestartSilenceClock() {}
};

}  // namespace routerapi
}  // namespace mk
