// What both halves of the wire share: its making, its close, the silence clock the trace is
// kept out of. Reading is in wire_read.cpp, writing in wire_write.cpp.
#include "wire.h"

namespace mk {
namespace routerapi {

ApiWire::ApiWire(ByteStream& stream) : stream(stream), decoder(trace), buffer(kReadBufferSize) {}

void ApiWire::NoteClosed(ApiError::Kind kind) {
    if (closed) return;
    closed = true;
    error.kind = kind;
    trace.Failed(error);
}

void ApiWire::Fail(ApiError::Kind kind, const std::string& detail) {
    closed = true;
    error.kind = kind;
    error.detail = detail;
}

void ApiWire::RestartSilenceClock() {
    stream.RestartSilenceClock();
    trace.Buffer().TakeOutputTime();
}

void ApiWire::HoldSilenceClock() { stream.LeaveOutOfSilence(trace.Buffer().TakeOutputTime()); }

}  // namespace routerapi
}  // namespace mk
