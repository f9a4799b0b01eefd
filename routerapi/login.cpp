// The router's login: the classic MD5 challenge; the current method without a challenge or once refused.
#include <cstring>

#include "api_connection.h"
#include "hex.h"
#include "md5.h"
#include "trace.h"

namespace mk {
namespace routerapi {

namespace {

// The second "="-separated token, as strtok finds it: `=ret=0123...` gives `0123...`.
bool SecondToken(const std::string& word, std::string& token) {
    int index = 0;
    size_t position = 0;
    while (position < word.size()) {
        while (position < word.size() && word[position] == '=') ++position;
        if (position == word.size()) break;
        size_t end = word.find('=', position);
        if (end == std::string::npos) end = word.size();
        if (++index == 2) {
            token = word.substr(position, end - position);
            return true;
        }
        position = end;
    }
    return false;
}

// `=response=00` and 32 hex digits of MD5(0, password, challenge).
std::string ResponseWord(const char* password, const std::vector<uint8_t>& challenge) {
    Md5State state;
    Md5Start(state);
    const uint8_t zero = 0;
    Md5Append(state, &zero, 1);
    Md5Append(state, reinterpret_cast<const uint8_t*>(password), static_cast<int>(std::strlen(password)));
    Md5Append(state, challenge.data(), static_cast<int>(challenge.size()));
    uint8_t digest[kMd5DigestSize];
    Md5Finish(state, digest);
    return "=response=00" + BytesToHex(digest);
}

bool Accepted(const Sentence& reply) { return reply.returnType == kDone && !reply.hadTrap; }

// The `=ret=` word of the bare /login's answer, by its name: `!done =ret=0123...`.
bool FindChallengeWord(SentenceView reply, std::string& word) {
    const int index = reply.FindIndex("=ret=");
    if (index < 1) return false;
    word = reply[static_cast<size_t>(index)];
    return true;
}

// `/login =name=U =password=P` → `!done`; a router before 6.43 answers it with a challenge instead.
bool CurrentLogin(ApiWire& wire, const std::string& nameWord, const std::string& password) {
    Sentence plain;
    plain.szSentence.push_back("/login");
    plain.szSentence.push_back(nameWord);
    plain.szSentence.push_back(std::string("=password=") + password.c_str());
    if (!wire.WriteSentence(plain)) return false;
    Sentence reply;
    wire.ReadSentence(reply);
    wire.Trace().PrintSentence(reply);
    std::string challenge;
    return Accepted(reply) && !FindChallengeWord(reply, challenge);
}

}  // namespace

bool LoginOnWire(ApiWire& wire, const std::string& userName, const std::string& password) {
    const std::string nameWord = std::string("=name=") + userName.c_str();
    wire.WriteWord("/login");
    wire.WriteWord("");
    Sentence reply;
    wire.ReadSentence(reply);
    wire.Trace().PrintSentence(reply);
    if (reply.returnType != kDone) {
        wire.Trace().Line("Error.\n");
        return false;
    }
    std::string challengeWord;
    if (reply.hadTrap || !FindChallengeWord(reply, challengeWord)) {
        // No challenge (`!done` alone, or a `!trap`): a router that knows only the current login.
        return CurrentLogin(wire, nameWord, password);
    }
    std::string challenge;
    if (!SecondToken(challengeWord, challenge)) {
        wire.Trace().Line("Error.\n");
        return false;
    }
    wire.Trace().Line("MD5 of challenge = %s\n", challenge.c_str());
    std::vector<uint8_t> challengeBytes = HexToBytes(challenge, wire.Trace().Buffer());
    if (challengeBytes.size() != 16) {
        wire.Trace().Line("Error.\n");
        return false;
    }
    Sentence response;
    response.szSentence.push_back("/login");
    response.szSentence.push_back(nameWord);
    response.szSentence.push_back(ResponseWord(password.c_str(), challengeBytes));
    wire.Trace().Line("MD5 Password To Send = \n");
    wire.Trace().PrintSentence(response);
    if (!wire.WriteSentence(response)) return false;
    wire.ReadSentence(reply);
    wire.Trace().PrintSentence(reply);
    if (Accepted(reply)) return true;
    if (!reply.hadTrap || wire.IsClosed()) return false;
    // Routers since 6.45.1 refuse the response and take the password.
    return CurrentLogin(wire, nameWord, password);
}

}  // namespace routerapi
}  // namespace mk
