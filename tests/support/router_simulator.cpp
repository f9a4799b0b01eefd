/*
 * Runs the simulator script as a child process and learns about it over two channels: its first
 * line of output gives the port, and a temporary record file gives the sentences and connection
 * events. After a successful Start a positive pid_ stands for a child not yet reaped, and Stop
 * clears the process, pipe, port and file together. The queries keep no cache: they read the
 * record file again on each call, so they come back empty once Stop has removed it. The two waits
 * repeat such a query until its count is reached.
 */
#include "router_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "sim_record_line.h"

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kStopGraceMs = 5000;
const char kReadyPrefix[] = "routersim listening on ";

// The first line the simulator prints, or "" when none came in time or it exited.
std::string ReadFirstLine(int fd, int timeoutMs) {
    std::string line;
    // One deadline for the whole line, so output that trickles in or interrupted calls cannot
    // stretch the wait beyond timeoutMs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return "";
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return "";
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        line.append(buf, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

// Calls done before it looks at the clock, so done runs at least once even with a timeout of 0,
// and not again after it has returned true. Stop relies on the latter, because its done reaps the
// child.
bool Poll(int timeoutMs, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

const char* RouterSimulatorScript() { return MK_ROUTERSIM_SCRIPT; }
const char* RouterSimulatorPython() { return MK_PYTHON3; }

RouterSimulator::~RouterSimulator() { Stop(); }

bool RouterSimulator::Start(std::vector<std::string> extraArgs) {
    Stop();
    char path[] = "/tmp/routersim-record-XXXXXX";
    int recordFd = mkstemp(path);
    if (recordFd < 0) return false;
    close(recordFd);
    recordPath_ = path;

    std::vector<std::string> args = {
        RouterSimulatorPython(), RouterSimulatorScript(), "--port", "0", "--record", recordPath_, "--record-events"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers reach into the strings of args, which must stay unchanged until execv. The
    // array is built before the fork because the child of a threaded process should not allocate
    // memory.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Both ends close by themselves at exec. The copy that dup2 makes on standard output does not
    // inherit the flag, so it alone stays open in the simulator.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        unlink(recordPath_.c_str());
        recordPath_.clear();
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Dies with the test process, so a crashed test leaves no simulator behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, its death signal would never come; a
        // changed parent pid reveals that.
        if (getppid() != parent) _exit(127);
        dup2(fds[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With the parent's write end closed, a child that exits early gives end of file, and the
    // start fails at once instead of after 30 seconds.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        unlink(recordPath_.c_str());
        recordPath_.clear();
        return false;
    }
    // Set before the wait for the first line, so that Stop can clean up when that wait fails.
    pid_ = pid;
    stdoutFd_ = fds[0];
    std::string line = ReadFirstLine(stdoutFd_, kStartTimeoutMs);
    size_t colon = line.rfind(':');
    if (line.compare(0, sizeof kReadyPrefix - 1, kReadyPrefix) != 0 || colon == std::string::npos) {
        Stop();
        return false;
    }
    // The port is whatever follows the last colon: a line ending in ":4711" gives 4711. Text that
    // is not a number gives 0, which counts as a failed start.
    port_ = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
    return port_ != 0;
}

int RouterSimulator::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    bool reaped = Poll(kStopGraceMs, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!reaped) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    port_ = 0;
    close(stdoutFd_);
    stdoutFd_ = -1;
    unlink(recordPath_.c_str());
    recordPath_.clear();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A death by signal is reported the way a shell does it: SIGKILL, signal 9, gives 137.
    return 128 + WTERMSIG(status);
}

std::vector<RouterSimulator::Line> RouterSimulator::ReadRecord() const {
    std::vector<Line> lines;
    if (recordPath_.empty()) return lines;
    std::ifstream in(recordPath_, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        if (in.eof()) break;  // a line still being written has no line end yet
        SimRecordLine parsed;
        // A line that does not parse is skipped, so it counts neither as a sentence nor as an
        // event.
        if (!ParseSimRecordLine(text, parsed)) continue;
        lines.push_back(Line{parsed.conn, parsed.event, parsed.words});
    }
    return lines;
}

SimSentences RouterSimulator::Received() const {
    SimSentences out;
    for (auto& l : ReadRecord())
        if (l.event.empty()) out.push_back(l.words);
    return out;
}

SimSentences RouterSimulator::ReceivedOn(int conn) const {
    SimSentences out;
    for (auto& l : ReadRecord())
        if (l.event.empty() && l.conn == conn) out.push_back(l.words);
    return out;
}

int RouterSimulator::Connections() const {
    int n = 0;
    for (auto& l : ReadRecord()) n += l.event == "open";
    return n;
}

int RouterSimulator::ClosedConnections() const {
    int n = 0;
    for (auto& l : ReadRecord()) n += l.event == "close";
    return n;
}

bool RouterSimulator::WaitForReceived(size_t count, int timeoutMs) const {
    return Poll(timeoutMs, [&] { return Received().size() >= count; });
}

bool RouterSimulator::WaitForClosed(int count, int timeoutMs) const {
    return Poll(timeoutMs, [&] { return ClosedConnections() >= count; });
}

uint16_t FreeUnusedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then tells which port it was. A failure at any
    // step returns 0.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}
