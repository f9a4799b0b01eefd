// Trace output into pipes: one whose reader has gone, and one nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace mk {
namespace platform {
namespace {

// A pipe whose write end is a stdio stream, as a host's standard output would be.
class OutputPipe {
public:
    OutputPipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        reader = ends[0];
        stream = fdopen(ends[1], "w");
    }
    ~OutputPipe() {
        if (stream) std::fclose(stream);
        if (reader >= 0) close(reader);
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
    char drained[65536];
    fcntl(output.reader, F_SETFL, O_NONBLOCK);
    while (read(output.reader, drained, sizeof drained) > 0) {
    }
    unsigned waited = 0;
    EXPECT_EQ(WriteOutput(output.stream, "line\n", 5, 0, &waited), 5u);
    EXPECT_EQ(read(output.reader, drained, sizeof drained), 5);
}

// Text in a pattern that shows a lost, doubled or reordered piece.
std::string Pattern(size_t length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

// A pipe partly full that nobody reads (its first page partly read, its last partly written)
// takes what fits and the write gives up after its wait, not blocked; with a reader slower than
// the writer, a megabyte goes through whole, in order.
TEST(Output, APipeTakesWhatFitsAndAllOfItWhenRead) {
    const std::string text = Pattern(1 << 20);
    {
        OutputPipe output;
        const std::string queued = Pattern(20000);
        ASSERT_EQ(write(fileno(output.stream), queued.data(), queued.size()), 20000);
        char head[1000];
        ASSERT_EQ(read(output.reader, head, sizeof head), 1000);
        unsigned waited = 0;
        const size_t written = WriteOutput(output.stream, text.data(), text.size(), 200, &waited);
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, text.size());
        std::string back(head, sizeof head);
        char piece[65536];
        fcntl(output.reader, F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(output.reader, piece, sizeof piece)) > 0;) back.append(piece, got);
        EXPECT_EQ(back, queued + text.substr(0, written));
    }
    OutputPipe output;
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
