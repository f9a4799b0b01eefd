// Trace output to a stream that may be a pipe whose reader has gone or that nobody reads.
#include <linux/sockios.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include "../platform.h"

namespace mk {
namespace platform {

namespace {

uint64_t Milliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// SIGPIPE blocked for this thread while it lives; one that its writes raised is taken back before
// the host's mask returns. One the host already had pending stays pending.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t pending;
        hostPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &hostMask);
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        if (!hostPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none = {0, 0};
            while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipeSignal;
    sigset_t hostMask;
    bool hostPending;
};

// Waits until fd takes bytes or the deadline passes (false); adds the time waited to *waited.
bool WaitWritable(int fd, uint64_t deadline, unsigned* waited) {
    for (;;) {
        pollfd request = {fd, POLLOUT, 0};
        if (poll(&request, 1, 0) > 0) return true;
        const uint64_t start = Milliseconds();
        if (start >= deadline) return false;
        int ready = poll(&request, 1, static_cast<int>(std::min<uint64_t>(deadline - start, INT_MAX)));
        *waited += static_cast<unsigned>(Milliseconds() - start);
        if (ready > 0) return true;  // POLLERR and POLLHUP too: the write tells
        if (ready == 0 || errno != EINTR) return false;
    }
}

dev_t DeviceNumber(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISCHR(status.st_mode) ? status.st_rdev : 0;
}

// The devices that take every write at once and raise no SIGPIPE, read once; 0 when missing.
struct Sinks {
    dev_t null = DeviceNumber("/dev/null");
    dev_t zero = DeviceNumber("/dev/zero");
    dev_t full = DeviceNumber("/dev/full");
};
const Sinks& KnownSinks() {
    static const Sinks sinks;
    return sinks;
}

bool NeverBlocks(const struct stat& status) {
    const Sinks& sinks = KnownSinks();
    return S_ISCHR(status.st_mode) && status.st_rdev != 0 &&
           (status.st_rdev == sinks.null || status.st_rdev == sinks.zero || status.st_rdev == sinks.full);
}

// What a write to an output that may block can ask of it without blocking.
enum class OutputKind {
    kSocket,  // send() with MSG_DONTWAIT: what fits, at once
    kPipe,  // pwritev2() with RWF_NOWAIT, where the kernel takes it: the same
    kOther,  // a FIFO, a terminal: PIPE_BUF bytes once poll() says there is room
};

OutputKind KindOf(const struct stat& status) {
    if (S_ISSOCK(status.st_mode)) return OutputKind::kSocket;
    return S_ISFIFO(status.st_mode) ? OutputKind::kPipe : OutputKind::kOther;
}

// The kernel takes RWF_NOWAIT for pipes (Linux 5.x on); older ones say EOPNOTSUPP, EINVAL or
// ENOSYS once, and pipes then go as the other outputs do. A FIFO says EOPNOTSUPP every time.
std::atomic<bool> pipesTakeNoWait(true);

bool RefusesNoWait(int error) { return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS; }

// One write of what the output takes now, without blocking: -1 and EAGAIN when it takes nothing.
ssize_t WriteNow(int fd, OutputKind& kind, const char* bytes, size_t length) {
    if (kind == OutputKind::kSocket) return send(fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (kind == OutputKind::kPipe && pipesTakeNoWait) {
        iovec piece = {const_cast<char*>(bytes), length};
        const long offsetNone = -1;  // both halves: the file's own position, as write() takes it
        ssize_t sent = syscall(SYS_pwritev2, fd, &piece, 1, offsetNone, offsetNone, RWF_NOWAIT);
        if (sent >= 0 || !RefusesNoWait(errno)) return sent;
        if (errno != EOPNOTSUPP) pipesTakeNoWait = false;  // the kernel's, for every pipe
        kind = OutputKind::kOther;
    }
    pollfd request = {fd, POLLOUT, 0};
    if (poll(&request, 1, 0) <= 0) {
        errno = EAGAIN;
        return -1;
    }
    return write(fd, bytes, std::min<size_t>(length, PIPE_BUF));  // room for PIPE_BUF after POLLOUT
}

size_t WriteThroughStdio(std::FILE* stream, const char* bytes, size_t length) {
    size_t written = std::fwrite(bytes, 1, length, stream);
    std::fflush(stream);
    return written;
}

// A file always takes text at once and raises no SIGPIPE. Written past stdio in whole: through
// fwrite a write of 64 KiB goes out as three. The stream's own text goes first, and its position
// is told what the writes did.
size_t WriteAtOnce(std::FILE* stream, int fd, const char* bytes, size_t length) {
    // a stream with nothing held and not read from has its descriptor where stdio thinks it is
    const bool inStep = __fpending(stream) == 0 && !__freading(stream);
    if (!inStep && std::fseek(stream, 0, SEEK_CUR) != 0) return WriteThroughStdio(stream, bytes, length);
    const int savedErrno = errno;
    size_t done = 0;
    while (done < length) {
        ssize_t sent = write(fd, bytes + done, length - done);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
        } else if (sent == 0 || errno != EINTR) {
            break;  // a full disk
        }
    }
    const off_t end = lseek(fd, 0, SEEK_CUR);  // stdio would seek from where it thinks it is
    if (end >= 0) fseeko(stream, end, SEEK_SET);
    errno = savedErrno;
    return done;
}

}  // namespace

bool OutputDrained(int fd) {
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || NeverBlocks(status)) return true;
    int unread = 0;
    if (S_ISFIFO(status.st_mode)) return ioctl(fd, FIONREAD, &unread) != 0 || unread == 0;
    if (S_ISSOCK(status.st_mode)) return ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0;
    // A terminal's queue may show empty while it is stopped (Ctrl-S): it must take text too.
    pollfd request = {fd, POLLOUT, 0};
    return (ioctl(fd, TIOCOUTQ, &unread) != 0 || unread == 0) && poll(&request, 1, 0) > 0;
}

bool OutputDiscards(std::FILE* stream) {
    const int fd = fileno(stream);
    struct stat status;
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev != 0 &&
           status.st_rdev == KnownSinks().null;
}

size_t WriteOutput(std::FILE* stream, const char* bytes, size_t length, unsigned waitMilliseconds, unsigned* waited) {
    *waited = 0;
    const int fd = fileno(stream);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) return WriteThroughStdio(stream, bytes, length);
    if (S_ISREG(status.st_mode) || NeverBlocks(status)) return WriteAtOnce(stream, fd, bytes, length);
    PipeSignalHeld held;
    const int savedErrno = errno;
    const uint64_t deadline = Milliseconds() + waitMilliseconds;
    size_t done = 0;
    if (__fpending(stream) == 0 || (WaitWritable(fd, deadline, waited) && std::fflush(stream) == 0)) {
        OutputKind kind = KindOf(status);
        while (done < length) {
            ssize_t sent = WriteNow(fd, kind, bytes + done, length - done);
            if (sent > 0) {
                done += static_cast<size_t>(sent);
            } else if (sent == 0 || (errno != EINTR && ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                                                        !WaitWritable(fd, deadline, waited)))) {
                break;  // EPIPE: the reader has gone; or no room by the deadline
            }
        }
    }
    errno = savedErrno;
    return done;
}

}  // namespace platform
}  // namespace mk
