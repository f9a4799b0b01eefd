/*
 * Checks how a component method copes when the router's reply breaks off at any byte or turns to
 * garbage. A clean run comes first: it gives the size of each reply and the sentences the
 * component sends. From those sizes a list of cuts is made, and worker threads run them, each cut
 * with its own simulator and component object. Failures are gathered as text in one report under a
 * mutex, while a watchdog aborts the process if a cut hangs. The clean run has to succeed, as both
 * the cut positions and the sentences to compare with come from it.
 */
#include "reply_sweep.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "component_driver.h"
#include "router_simulator.h"
#include "test_certificates.h"

namespace {

// A cut that has not come back by then is a hang: the whole run stops and names it.
const std::chrono::seconds kCutDeadline(60);
const char kChallenge[] = "00112233445566778899aabbccddeeff";

// One broken run: which reply is hit, how many of its bytes still go out before the close, and
// whether the method should answer True all the same.
struct Cut {
    int sentence;
    size_t bytes;  // SIZE_MAX: garbage instead of the reply
    bool expected;
};

// Names the run in failures and in the hang message, such as `login, reply 3 cut after 17 bytes`
// for a sweep named `login`.
std::string Describe(const SweepCase& sweep, const Cut& cut) {
    std::string where = cut.bytes == SIZE_MAX ? "garbage as reply " + std::to_string(cut.sentence)
                                              : "reply " + std::to_string(cut.sentence) + " cut after " +
                                                    std::to_string(cut.bytes) + " bytes";
    return sweep.name + ", " + where;
}

// The clean run and the cuts share these arguments, the fixed challenge and seed among them: byte
// positions measured in one run are used in the others, and their sentences are compared.
std::vector<std::string> RouterArgs(const SweepCase& sweep, const TestCertificates& certificates) {
    std::vector<std::string> args = {"--challenge", kChallenge, "--random-seed", "6"};
    args.insert(args.end(), sweep.routerArgs.begin(), sweep.routerArgs.end());
    if (sweep.tls) args.insert(args.end(), {"--tls", certificates.Cert("self"), certificates.Key("self")});
    return args;
}

std::u16string Address(const SweepCase& sweep, const TestCertificates& certificates) {
    std::string text = sweep.tls ? certificates.PinnedAddress("self") : "127.0.0.1";
    // Widens char by char, which is right only for ASCII text.
    return std::u16string(text.begin(), text.end());
}

// Stats lines of connection 1: {"conn": 1, "sentence": 3, "command": "...", "bytes": 171, ...}
std::vector<Reply> RepliesOnFirstConnection(const std::string& statsPath) {
    // Returns the replies in the order of their lines. The file may still be growing, so a caller
    // that needs all of them has to ask again.
    std::vector<Reply> replies;
    std::ifstream in(statsPath);
    std::string line;
    // Finds the key as plain text and reads the digits after it: from `"bytes": 171, ...` it gives
    // 171, as atol stops at the comma. A missing key gives -1, so a line without a connection
    // number is skipped.
    auto number = [&line](const char* key) -> long {
        size_t at = line.find(key);
        return at == std::string::npos ? -1 : std::atol(line.c_str() + at + std::char_traits<char>::length(key));
    };
    while (std::getline(in, line)) {
        if (number("\"conn\": ") != 1) continue;
        replies.push_back(
            Reply{static_cast<int>(number("\"sentence\": ")), static_cast<size_t>(number("\"bytes\": "))});
    }
    return replies;
}

// The sizes are compared first, because std::equal would otherwise read past the end of a shorter
// `whole`. An empty part and an equal one both count as prefixes.
bool IsPrefix(const SimSentences& part, const SimSentences& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// CleanRun fills the replies and the clean sentences before a worker starts, and the workers only
// read them. Of the report, the workers write only the failures, through Fail. The sweep is held
// by reference and must outlive the object.
class Sweeper {
public:
    explicit Sweeper(const SweepCase& sweep) : sweep(sweep) {}

    SweepReport Run() {
        if (sweep.tls && !certificates.Ready()) {
            Fail(sweep.name + ": no test certificates");
            return report;
        }
        if (!CleanRun()) return report;
        std::vector<Cut> cuts;
        // Starts at the method's own first reply; those to the login before it are left whole.
        for (size_t r = firstReply; r < report.replies.size(); ++r) {
            const Reply& reply = report.replies[r];
            bool last = r + 1 == report.replies.size();
            // The upper bound is included: a reply of 171 bytes gives 172 cuts, from nothing sent
            // to all of it sent and then the close. The garbage run makes 173.
            for (size_t bytes = 0; bytes <= reply.bytes; ++bytes) {
                // Only the last reply, sent whole, can still give the clean run's answer. After an
                // earlier one the close comes before the method has all it needs, so False is
                // wanted.
                cuts.push_back(Cut{reply.sentence, bytes, last && bytes == reply.bytes && sweep.answerWhenWhole});
            }
            cuts.push_back(Cut{reply.sentence, SIZE_MAX, false});
        }
        RunAll(cuts);
        return report;
    }

private:
    // Called from the workers. It takes the mutex itself, so a caller must not already hold it.
    void Fail(const std::string& what) {
        std::lock_guard<std::mutex> guard(mutex);
        report.failures.push_back(what);
    }

    // The method against a router that closes nothing: its replies, its sentences, its answer.
    bool CleanRun() {
        char path[] = "/tmp/mk-sweep-stats-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) return false;
        // Only the name is needed: the simulator is given the path and writes the file itself.
        close(fd);
        std::vector<std::string> args = RouterArgs(sweep, certificates);
        args.insert(args.end(), {"--stats", path});
        RouterSimulator router;
        if (!router.Start(args)) {
            Fail(sweep.name + ": the simulator did not start");
            return false;
        }
        ComponentDriver driver;
        driver.UseAddress(Address(sweep, certificates));
        // For a sweep of Init this login is the call under test and uses its password; otherwise
        // it only prepares the object.
        CallResult login = driver.Init(router.Port(), u"admin", sweep.method == kInit ? sweep.password : u"");
        // Counted between the login and the call: with one reply to a sentence, this is also the
        // index of the method's first reply.
        size_t loginReplies = RepliesCount(router);
        CallResult outcome = sweep.method == kInit ? login : driver.Call(sweep.method, sweep.texts);
        if ((sweep.method != kInit && !login.value) || outcome.value != sweep.answerWhenWhole) {
            Fail(sweep.name + ": wrong answer with a router that closes nothing");
        }
        cleanSentences = router.ReceivedOn(1);
        // The simulator writes a reply's stats line just after sending it: wait for every one.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((report.replies = RepliesOnFirstConnection(path)).size() < cleanSentences.size() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        router.Stop();
        unlink(path);
        firstReply = sweep.method == kInit ? 0 : loginReplies;
        // Replies and sentences must pair one to one, or `loginReplies`, a count of sentences,
        // would not be an index into the replies. The method also needs at least one reply to cut.
        if (report.replies.size() != cleanSentences.size() || report.replies.size() <= firstReply) {
            Fail(sweep.name + ": not every sentence got a reply, or the method none");
            return false;
        }
        return report.failures.empty();
    }

    static size_t RepliesCount(const RouterSimulator& router) { return router.ReceivedOn(1).size(); }

    void RunAll(const std::vector<Cut>& cuts) {
        std::atomic<size_t> next(0);
        std::atomic<bool> done(false);
        // hardware_concurrency may answer 0 when it does not know; the bounds then give 2 workers,
        // and 8 at most.
        unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::chrono::steady_clock::time_point> started(workers);
        std::vector<std::atomic<size_t>> running(workers);
        // SIZE_MAX marks a worker with no cut in hand, which the watchdog passes over.
        for (auto& r : running) r = SIZE_MAX;
        // Looks five times a second. A thread stuck in a call cannot be stopped from outside, so
        // the whole process is aborted once the cut is named.
        std::thread watchdog([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                for (unsigned w = 0; w < workers; ++w) {
                    size_t index = running[w];
                    std::lock_guard<std::mutex> guard(mutex);
                    if (index != SIZE_MAX && std::chrono::steady_clock::now() - started[w] > kCutDeadline) {
                        std::fprintf(stderr, "HANG: %s did not return\n", Describe(sweep, cuts[index]).c_str());
                        std::abort();
                    }
                }
            }
        });
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) {
            pool.emplace_back([&, w] {
                // The shared counter gives each index to one worker only; a worker that gets an
                // index past the end is finished.
                for (size_t index = next++; index < cuts.size(); index = next++) {
                    {
                        std::lock_guard<std::mutex> guard(mutex);
                        // The start time is stored before the index, and the watchdog reads them
                        // the other way round. It can therefore never pair a new cut with the
                        // start of the one before and report a false hang.
                        started[w] = std::chrono::steady_clock::now();
                    }
                    running[w] = index;
                    RunCut(cuts[index]);
                    running[w] = SIZE_MAX;
                }
            });
        }
        // The workers are joined before `done` is set, so the watchdog guards the last cut as
        // well.
        for (std::thread& t : pool) t.join();
        done = true;
        watchdog.join();
        report.cuts = cuts.size();
    }

    void RunCut(const Cut& cut) {
        const std::string what = Describe(sweep, cut);
        std::vector<std::string> args = RouterArgs(sweep, certificates);
        // The fault is tied to the first connection, which leaves the second login at the end
        // whole. A cut of reply 3 after 17 bytes is passed as `3:17`.
        args.insert(args.end(), {"--fault-connection", "1"});
        if (cut.bytes == SIZE_MAX) {
            args.insert(args.end(), {"--garbage-reply", std::to_string(cut.sentence)});
        } else {
            args.insert(args.end(),
                        {"--close-reply-at", std::to_string(cut.sentence) + ":" + std::to_string(cut.bytes)});
        }
        RouterSimulator router;
        if (!router.Start(args)) return Fail(what + ": the simulator did not start");
        ComponentDriver driver;
        driver.UseAddress(Address(sweep, certificates));
        // Drops notices left from before, so that the later takes see only those of this cut.
        ComponentDriver::TakeNotices();
        CallResult outcome;
        if (sweep.method == kInit) {
            outcome = driver.Init(router.Port(), u"admin", sweep.password);
            std::vector<std::string> notices = ComponentDriver::TakeNotices();
            std::vector<std::string> wanted;
            // A failed Init must give exactly this one notice and a successful one none; the lists
            // are compared whole, so an extra or repeated notice fails too.
            if (!outcome.value) wanted.push_back("Could not login.");
            if (notices != wanted) Fail(what + ": wrong notices");
        } else {
            if (!driver.Init(router.Port()).value) return Fail(what + ": the login before the cut failed");
            outcome = driver.Call(sweep.method, sweep.texts);
            // This take also covers the login just before the call, which must have been silent as
            // well.
            if (!ComponentDriver::TakeNotices().empty()) Fail(what + ": a notice from a method other than Init");
        }
        if (!outcome.answer || !outcome.isBool) Fail(what + ": CallAsFunc gave no Boolean result");
        if (outcome.value != cut.expected) {
            Fail(what + ": answered " + (outcome.value ? "True" : "False") + ", wanted " +
                 (cut.expected ? "True" : "False"));
        }
        // A broken reply may make the component stop early, but what it did send must match the
        // clean run sentence by sentence.
        if (!IsPrefix(router.ReceivedOn(1), cleanSentences)) {
            Fail(what + ": sent the router something a whole reply would not have led to");
        }
        // The same object logs in again (a second connection, which nothing cuts) and works.
        if (!driver.Init(router.Port()).value) return Fail(what + ": the next Init failed");
        if (!driver.Call(kAddUser, {u"after-the-cut", u"pw"}).value)
            Fail(what + ": AddUser after the next Init failed");
    }

    const SweepCase& sweep;
    TestCertificates certificates;
    SweepReport report;
    size_t firstReply = 0;
    SimSentences cleanSentences;
    std::mutex mutex;
};

}  // namespace

SweepReport SweepReplies(const SweepCase& sweep) { return Sweeper(sweep).Run(); }
