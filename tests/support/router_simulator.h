// Starts tools/routersim/routersim.py on a free loopback port for one test and stops it again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Words of received sentences, as bytes: {"/login", "=name=admin", "=response=00..."}.
using SimSentences = std::vector<std::vector<std::string>>;

class RouterSimulator {
public:
    RouterSimulator() = default;
    ~RouterSimulator();
    RouterSimulator(const RouterSimulator&) = delete;
    RouterSimulator& operator=(const RouterSimulator&) = delete;

    // Runs the simulator with --port 0 and a fresh record file, plus extraArgs
    // (e.g. {"--version", "6.40", "--user", "bob:pw"}); false when it did not come up in time.
    bool Start(std::vector<std::string> extraArgs = {});
    uint16_t Port() const { return port_; }
    bool Running() const { return pid_ > 0; }

    // Every sentence received so far, over all connections, in arrival order.
    SimSentences Received() const;
    // The sentences received on the conn-th accepted connection (counted from 1).
    SimSentences ReceivedOn(int conn) const;
    // Connections accepted so far.
    int Connections() const;
    // Connections whose socket the simulator has seen closed (by either side).
    int ClosedConnections() const;
    // Waits until at least count sentences are recorded; false on time-out.
    bool WaitForReceived(size_t count, int timeoutMs = 5000) const;
    // Waits until at least count connections have been seen closed; false on time-out.
    bool WaitForClosed(int count, int timeoutMs = 5000) const;
    const std::string& RecordPath() const { return recordPath_; }

    // SIGTERM, then SIGKILL after a grace period; reaps the process and removes the record file.
    // Returns the simulator's exit status (0 after a clean stop), or -1 when it was not running.
    int Stop();

private:
    struct Line {
        int conn = 0;
        std::string event;  // "open", "close", or empty for a sentence
        std::vector<std::string> words;
    };
    std::vector<Line> ReadRecord() const;

    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    uint16_t port_ = 0;
    std::string recordPath_;
};

// A loopback port on which nothing listens (bound once, then released).
uint16_t FreeUnusedPort();

// Path of the simulator script and of the Python that runs it, as this build knows them.
const char* RouterSimulatorScript();
const char* RouterSimulatorPython();
