// A loopback router that answers each request with the next reply of a script, for listings
// the simulator never sends: short `!re` sentences, data without a reply word, traps mid-listing.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef std::vector<std::string> ScriptWords;
typedef std::vector<ScriptWords> ScriptReply;  // the sentences of one reply, in order

class ScriptedRouter {
public:
    // Answers the classic login, then the replies in order; closes when they run out.
    explicit ScriptedRouter(std::vector<ScriptReply> replies);
    ~ScriptedRouter();
    ScriptedRouter(const ScriptedRouter&) = delete;
    ScriptedRouter& operator=(const ScriptedRouter&) = delete;

    uint16_t Port() const { return port; }
    std::vector<ScriptWords> Commands() const;  // requests after the login, in order

private:
    void Serve();
    bool ReadSentence(int connection, ScriptWords& words);

    std::vector<ScriptReply> replies;
    int listener = -1;
    uint16_t port = 0;
    mutable std::mutex mutex;
    std::vector<ScriptWords> commands;
    std::thread server;
};
