#include "api_connection.h"

#include "trace.h"

namespace mk {
namespace routerapi {

// A TLS session, once set, takes over from the bare socket. The earlier of the two deadlines
// bounds the wait: with silence ending at 5000 and the call at 3000, it ends at 3000.
IoResult ConnectionStream::Send(const void* data, size_t length) {
    return tls ? tls->Send(data, length, Deadline()) : platform::SendBytes(socketHandle, data, length, Deadline());
}

IoResult ConnectionStream::Receive(void* data, size_t capacity) {
    return tls ? tls->Receive(data, capacity, Deadline())
               : platform::RecvBytes(socketHandle, data, capacity, Deadline());
}

// The deadline is a fixed moment, so bytes trickling in do not push it back; another call here
// does.
void ConnectionStream::RestartSilenceClock() {
    silenceDeadline = platform::NowMilliseconds() + platform::SilenceTimeout();
}

void ConnectionStream::LeaveOutOfSilence(long long milliseconds) {
    if (silenceDeadline != platform::kNoDeadline) silenceDeadline += milliseconds;
}

ApiConnection::ApiConnection(const std::string& address, const std::string& userName, const std::string& password,
                             int port)
    : stream(socketHandle), wire(stream) {
    stream.SetCallDeadline(platform::NowMilliseconds() + platform::InitTimeout());
    std::string why;
    if (!Connect(address, port, why)) {
        wire.Fail(ApiError::kConnectFailed, why);
        return;
    }
    bool loggedIn = false;
    try {
        loggedIn = Login(userName, password);
    } catch (...) {
        loggedIn = false;
    }
    if (!loggedIn) {
        CloseSocket();
        wire.Fail(ApiError::kLoginFailed);
        return;
    }
    stream.SetCallDeadline(platform::kNoDeadline);
    wire.Trace().Line("Logged in successfully.\n");
}

ApiConnection::~ApiConnection() {
    if (socketHandle != platform::kInvalidSocket) CloseSocket();
}

bool ApiConnection::Login(const std::string& userName, const std::string& password) {
    return LoginOnWire(wire, userName, password);
}

// Runs one wire step and closes the socket if it throws, then passes the exception on. The return
// type follows the step, so it serves both bool and void steps.
template <typename Step>
auto ApiConnection::Guarded(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        if (socketHandle != platform::kInvalidSocket) CloseSocket();
        throw;
    }
}

// A time-out may be left as an error on the wire instead of an exception, which Guarded would not
// see, so each exchange ends with this check.
void ApiConnection::CloseAfterTimeOut() {
    if (wire.Error().kind == ApiError::kTimedOut && socketHandle != platform::kInvalidSocket) CloseSocket();
}

bool ApiConnection::WriteSentence(const Sentence& sentence) {
    bool sent = Guarded([&] { return wire.WriteSentence(sentence); });
    CloseAfterTimeOut();
    return sent;
}

void ApiConnection::ReadSentence(Sentence& sentence) {
    Guarded([&] { wire.ReadSentence(sentence); });
    CloseAfterTimeOut();
}

bool ApiConnection::ReadBlock(Block& block) {
    bool whole = Guarded([&] { return wire.ReadBlock(block); });
    CloseAfterTimeOut();
    return whole;
}

// Callers make sure a socket is open, since each close also undoes one SocketStartup. Clearing the
// handle keeps the destructor from closing again.
void ApiConnection::CloseSocket() {
    wire.Trace().Line("Closing socket\n");
    if (stream.tls) stream.tls->End(stream.CallDeadline());  // close_notify goes out before the socket closes
    stream.tls.reset();
    platform::CloseSocket(socketHandle);
    platform::SocketCleanup();
    socketHandle = platform::kInvalidSocket;
    wire.Close();
}

}  // namespace routerapi
}  // namespace mk
