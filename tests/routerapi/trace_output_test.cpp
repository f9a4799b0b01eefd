// The trace into a pipe nobody reads: a call is held at most the silence time-out, the text that
// did not fit is dropped, and one line says how much once the pipe takes text again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/platform.h"
#include "routerapi/trace.h"

namespace mk {
namespace routerapi {
namespace {

long MillisecondsOf(void (*write)()) {
    const auto start = std::chrono::steady_clock::now();
    write();
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

TEST(TraceOutput, APipeNobodyReadsHoldsTheTraceOnceThenTextIsCounted) {
    const unsigned kSilence = 300;
    platform::SetSocketTimeouts(0, kSilence);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* stream = fdopen(ends[1], "w");
    std::FILE* previous = SetTraceSink(stream);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);

    // The first text waits out the bound; the next ones, while the pipe stays full, not at all.
    const long first = MillisecondsOf([] {
        TraceBuffer buffer;
        buffer.Text("ReadSentence\n");
    });
    EXPECT_GE(first + 5, static_cast<long>(kSilence));
    EXPECT_LT(first, static_cast<long>(kSilence) + 2000);
    EXPECT_LT(MillisecondsOf([] { TraceLine("Closing socket\n"); }), 100);
    EXPECT_LT(MillisecondsOf([] {
                  TraceBuffer buffer;
                  buffer.Text("Connection closed\n");
              }),
              100);

    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char drained[65536];
    while (read(ends[0], drained, sizeof drained) > 0) {
    }
    TraceLine("Successfully connected to 127.0.0.1\n");
    std::string got;
    for (ssize_t n; (n = read(ends[0], drained, sizeof drained)) > 0;) got.append(drained, static_cast<size_t>(n));
    EXPECT_EQ(got, "Trace: 46 bytes left out, the output took none in time\nSuccessfully connected to 127.0.0.1\n");
    TraceLine("Logged in successfully.\n");
    got.assign(drained, static_cast<size_t>(std::max<ssize_t>(read(ends[0], drained, sizeof drained), 0)));
    EXPECT_EQ(got, "Logged in successfully.\n");

    SetTraceSink(previous);
    std::fclose(stream);
    close(ends[0]);
    platform::SetSocketTimeouts(0, 0);
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
