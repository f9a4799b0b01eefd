// Trace output into pipes: one whose reader has gone, one nobody reads, one read slowly; the
// bound all output shares, and what says its reader has caught up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace mk {
namespace platform {
namespace {

// A pipe whose write end is a stdio stream, as a host's standard output would be; or a FIFO,
// which the kernel writes in other ways.
class OutputPipe {
public:
    enum Kind { kPipe, kFifo };
    explicit OutputPipe(Kind kind = kPipe) {
        if (kind == kPipe) {
            int ends[2];
            EXPECT_EQ(pipe(ends), 0);
            reader = ends[0];
            stream = fdopen(ends[1], "w");
            return;
        }
        char folder[] = "/tmp/mk-fifo-XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/fifo";
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        stream = std::fopen(path.c_str(), "w");
        fcntl(reader, F_SETFL, 0);
        unlink(path.c_str());
        rmdir(folder);
    }
    ~OutputPipe() {
        if (stream) std::fclose(stream);
        if (reader >= 0) close(reader);
    }
    // Everything the pipe holds, read at once.
    std::string Drain() {
        std::string back;
        char piece[65536];
        fcntl(reader, F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(reader, piece, sizeof piece)) > 0;) back.append(piece, static_cast<size_t>(got));
        fcntl(reader, F_SETFL, 0);
        return back;
    }
    void CloseReader() {
        close(reader);
        reader = -1;
    }
    // Fills the pipe to the brim, as a reader that stopped reading leaves it.
    void Fill() {
        int fd = fileno(stream);
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        fcntl(fd, F_SETFL, flags);
    }
    int reader = -1;
    std::FILE* stream = nullptr;
};

// The blocked signals of this thread, one character each: "0010...".
std::string CurrentMask() {
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    std::string blocked;
    for (int signal = 1; signal < NSIG; ++signal) blocked.push_back(sigismember(&mask, signal) == 1 ? '1' : '0');
    return blocked;
}

bool PipeSignalPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

// With SIGPIPE at its default disposition the test program itself would die of the write.
TEST(Output, ReaderGoneRaisesNoSignalAndLeavesTheMaskAsItWas) {
    struct sigaction previous;
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, &previous);
    for (bool hostBlocks : {false, true}) {
        SCOPED_TRACE(hostBlocks);
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t before;
        pthread_sigmask(hostBlocks ? SIG_BLOCK : SIG_UNBLOCK, &pipeSignal, &before);
        const std::string mask = CurrentMask();
        OutputPipe output;
        output.CloseReader();
        unsigned waited = 99;
        EXPECT_EQ(WriteOutput(output.stream, "line\n", 5, 1000, &waited), 0u);
        EXPECT_EQ(waited, 0u);
        EXPECT_EQ(CurrentMask(), mask);
        EXPECT_FALSE(PipeSignalPending());
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    struct sigaction now;
    sigaction(SIGPIPE, &previous, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A SIGPIPE the host had pending, blocked, before the write is still its own afterwards.
TEST(Output, SignalTheHostHadPendingStaysPending) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    raise(SIGPIPE);
    ASSERT_TRUE(PipeSignalPending());
    OutputPipe output;
    output.CloseReader();
    unsigned waited = 0;
    EXPECT_EQ(WriteOutput(output.stream, "line\n", 5, 1000, &waited), 0u);
    EXPECT_TRUE(PipeSignalPending());
    const timespec none = {0, 0};
    EXPECT_EQ(sigtimedwait(&pipeSignal, nullptr, &none), SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// A full pipe nobody reads: the write gives up after its wait, having written nothing; with no
// wait it answers at once; once read, the output takes text again.
TEST(Output, NobodyReadingHoldsTheWriteOnlyForItsWait) {
    OutputPipe output;
    output.Fill();
    for (unsigned wait : {0u, 300u}) {
        SCOPED_TRACE(wait);
        const auto start = std::chrono::steady_clock::now();
        unsigned waited = 0;
        EXPECT_EQ(WriteOutput(output.stream, "line\n", 5, wait, &waited), 0u);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(took.count() + 5, static_cast<long>(wait));
        EXPECT_LT(took.count(), static_cast<long>(wait) + 2000);
        EXPECT_GE(waited + 5, wait);
    }
    output.Drain();
    unsigned waited = 0;
    EXPECT_EQ(WriteOutput(output.stream, "line\n", 5, 0, &waited), 5u);
    EXPECT_EQ(output.Drain(), "line\n");
}

// Text in a pattern that shows a lost, doubled or reordered piece.
std::string Pattern(size_t length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

// A pipe partly full that nobody reads (its first page partly read, its last partly written)
// takes what fits and the write gives up after its wait, not blocked; with a reader slower than
// the writer, a megabyte goes through whole, in order. A FIFO alike.
TEST(Output, APipeTakesWhatFitsAndAllOfItWhenRead) {
    const std::string text = Pattern(1 << 20);
    for (OutputPipe::Kind kind : {OutputPipe::kPipe, OutputPipe::kFifo}) {
        SCOPED_TRACE(kind == OutputPipe::kPipe ? "pipe" : "FIFO");
        {
            OutputPipe output(kind);
            const std::string queued = Pattern(20000);
            ASSERT_EQ(write(fileno(output.stream), queued.data(), queued.size()), 20000);
            char head[1000];
            ASSERT_EQ(read(output.reader, head, sizeof head), 1000);
            unsigned waited = 0;
            const size_t written = WriteOutput(output.stream, text.data(), text.size(), 200, &waited);
            EXPECT_GT(written, 0u);
            EXPECT_LT(written, text.size());
            EXPECT_EQ(std::string(head, sizeof head) + output.Drain(), queued + text.substr(0, written));
        }
        OutputPipe output(kind);
        std::string back;
        std::thread reader([&] {
            char piece[1000];  // a reader slower than the writer's pieces
            for (ssize_t got; back.size() < text.size() && (got = read(output.reader, piece, sizeof piece)) > 0;) {
                back.append(piece, got);
            }
        });
        unsigned waited = 0;
        EXPECT_EQ(WriteOutput(output.stream, text.data(), text.size(), 60000, &waited), text.size());
        reader.join();
        EXPECT_TRUE(back == text);
    }
}

long MillisecondsOf(std::FILE* stream, const std::string& text, size_t* written) {
    const auto start = std::chrono::steady_clock::now();
    *written = WriteBounded(stream, text.data(), text.size());
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// A full pipe holds the writes once for the bound. After that, while its reader has not read it
// to its end, writes take what fits at once and wait for nothing, though a slow reader makes room
// now and then; another output takes its text meanwhile. Read to its end, the pipe is owed the
// whole bound again.
TEST(Output, OnceTextIsDroppedWritesWaitForNothingUntilTheReaderCatchesUp) {
    const long kBound = 300;
    SetSocketTimeouts(0, kBound);
    OutputPipe output;
    output.Fill();
    size_t written = 0;
    long took = MillisecondsOf(output.stream, "line\n", &written);
    EXPECT_EQ(written, 0u);
    EXPECT_GE(took + 5, kBound);
    EXPECT_LT(took, kBound + 2000);

    char some[8192];
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(read(output.reader, some, sizeof some), static_cast<ssize_t>(sizeof some));
        took = MillisecondsOf(output.stream, Pattern(65536), &written);
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, 65536u);
        EXPECT_LT(took, kBound / 2);
        took = MillisecondsOf(output.stream, "line\n", &written);
        EXPECT_EQ(written, 0u);
        EXPECT_LT(took, kBound / 2);
    }
    OutputPipe other;
    EXPECT_LT(MillisecondsOf(other.stream, "line\n", &written), kBound / 2);
    EXPECT_EQ(written, 5u);

    output.Drain();
    EXPECT_LT(MillisecondsOf(output.stream, "line\n", &written), kBound / 2);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(output.Drain(), "line\n");
    output.Fill();
    took = MillisecondsOf(output.stream, "line\n", &written);
    EXPECT_EQ(written, 0u);
    EXPECT_GE(took + 5, kBound);

    output.Drain();  // read to its end: owed nothing, as for the tests after this one
    EXPECT_LT(MillisecondsOf(output.stream, "line\n", &written), kBound / 2);
    EXPECT_EQ(written, 5u);
    SetSocketTimeouts(0, 0);
}

// What a case of the table below does first, to the descriptor and its reader.
void WriteText(int fd, int) { ASSERT_EQ(write(fd, "text\n", 5), 5); }
void ReadText(int, int reader) {
    char back[8];
    ASSERT_EQ(read(reader, back, sizeof back), 5);
}
void StopTerminal(int fd, int) { ASSERT_EQ(tcflow(fd, TCOOFF), 0); }
void Close(int fd, int) { close(fd); }

// Caught up: nothing written is left unread. A stopped terminal (Ctrl-S) shows an empty queue,
// yet takes nothing.
TEST(Output, DrainedWhenTheReaderHasTakenEverything) {
    OutputPipe pipeOut;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    char fileName[] = "/tmp/mk-output-XXXXXX";
    const int file = mkstemp(fileName);
    ASSERT_GE(file, 0);
    unlink(fileName);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    const int writer = fileno(pipeOut.stream);
    struct Case {
        const char* name;
        void (*first)(int fd, int reader);
        int fd;
        int reader;
        bool drained;
    };
    const Case cases[] = {
        {"an empty pipe", nullptr, writer, pipeOut.reader, true},
        {"a pipe holding text", WriteText, writer, pipeOut.reader, false},
        {"the same pipe, read", ReadText, writer, pipeOut.reader, true},
        {"a socket holding text", WriteText, pair[0], pair[1], false},
        {"the same socket, read", ReadText, pair[0], pair[1], true},
        {"a file holding text", WriteText, file, -1, true},
        {"a terminal", nullptr, screen, terminal, true},
        {"a stopped terminal", StopTerminal, screen, terminal, false},
        {"a closed descriptor", Close, file, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.first) c.first(c.fd, c.reader);
        EXPECT_EQ(OutputDrained(c.fd), c.drained);
    }
    tcflow(screen, TCOON);
    close(screen);
    close(terminal);
    close(pair[0]);
    close(pair[1]);
}

// The first free descriptor goes to a new socket: a host started with standard input, output or
// error closed must not have ours taken for them. Looked at in a child of its own, which may
// close them.
TEST(Output, OurSocketsAreNeverStandardInputOutputOrError) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int fd = 0; fd <= 2; ++fd) close(fd);
        SocketAddress v6 = {};
        reinterpret_cast<sockaddr*>(v6.bytes)->sa_family = AF_INET6;
        SocketAddress v4 = {};
        reinterpret_cast<sockaddr*>(v4.bytes)->sa_family = AF_INET;
        const SocketHandle opened[] = {OpenTcpSocketFor(v4), OpenTcpSocketFor(v4), OpenTcpSocketFor(v6)};
        int lowest = 1000;
        for (SocketHandle s : opened) lowest = std::min(lowest, s == kInvalidSocket ? -1 : static_cast<int>(s));
        bool standardClosed = true;
        for (int fd = 0; fd <= 2; ++fd) standardClosed = standardClosed && fcntl(fd, F_GETFD) < 0;
        const int answer[2] = {lowest, standardClosed ? 1 : 0};
        _exit(write(report[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    close(report[1]);
    int answer[2] = {-2, -2};
    EXPECT_EQ(read(report[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_GE(answer[0], 3);
    EXPECT_EQ(answer[1], 1) << "descriptors 0 to 2 were taken";
}

// What the host's stdio still holds goes out before the trace's text, in its order.
TEST(Output, TheHostsBufferedTextComesFirst) {
    OutputPipe output;
    std::fputs("host\n", output.stream);
    unsigned waited = 0;
    EXPECT_EQ(WriteOutput(output.stream, "trace\n", 6, 1000, &waited), 6u);
    char got[32] = {};
    EXPECT_EQ(read(output.reader, got, sizeof got), 11);
    EXPECT_STREQ(got, "host\ntrace\n");
}

// Only the null device discards: the others keep what they take, or take all of it and drop it
// (/dev/zero), which is still written through.
TEST(Output, OnlyTheNullDeviceDiscards) {
    char fileName[] = "/tmp/mk-output-XXXXXX";
    const int fd = mkstemp(fileName);
    ASSERT_GE(fd, 0);
    struct Case {
        const char* name;
        std::FILE* stream;
        bool discards;
    };
    OutputPipe pipeOut;
    const Case cases[] = {
        {"/dev/null", std::fopen("/dev/null", "w"), true},
        {"/dev/zero", std::fopen("/dev/zero", "w"), false},
        {"a file", fdopen(fd, "w"), false},
        {"a pipe", pipeOut.stream, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.stream, nullptr);
        EXPECT_EQ(OutputDiscards(c.stream), c.discards);
        unsigned waited = 1;
        EXPECT_EQ(WriteOutput(c.stream, "text\n", 5, 100, &waited), 5u);
        EXPECT_EQ(waited, 0u);
        if (c.stream != pipeOut.stream) std::fclose(c.stream);
    }
    std::FILE* written = std::fopen(fileName, "r");
    ASSERT_NE(written, nullptr);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, written), 5u);
    EXPECT_STREQ(back, "text\n");
    std::fclose(written);
    unlink(fileName);
}

}  // namespace
}  // namespace platform
}  // namespace mk
