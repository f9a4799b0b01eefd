// Cuts one method's router replies at every byte in turn (and garbles each once), each time
// with a fresh simulator and a fresh component object, and says what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SweepCase {
    std::string name;
    std::vector<std::string> routerArgs;  // generation and hotspot state
    uint32_t method;  // kInit, kAddUser, kIsUser, kRemoveUser
    std::vector<std::u16string> texts;  // the method's parameters (Init: none, it logs in as admin)
    bool answerWhenWhole;  // bVal when every reply arrives whole
    bool tls = false;  // api-ssl with a pinned certificate; the cuts fall in the bytes before encryption
    std::u16string password = u"";  // Init's in the swept Init (the router's is empty; the next Init gives that)
};

// One reply of the method: the sentence number on the connection and the reply's size.
struct Reply {
    int sentence;
    size_t bytes;
};

struct SweepReport {
    std::vector<Reply> replies;  // as a router that closes nothing sends them
    size_t cuts = 0;  // runs made
    std::vector<std::string> failures;
};

SweepReport SweepReplies(const SweepCase& sweep);
