// The router's login: the current method first, the classic MD5 challenge when the router hands one out.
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

// The `=ret=` word of a login's answer, by its name: `!done =ret=0123...`.
bool FindChallengeWord(SentenceView reply, std::string& word) {
    const int index = reply.FindIndex("=ret=");
    if (index < 1) return false;
    word = reply[static_cast<size_t>(index)];
    return true;
}

// The classic step, for a router before 6.43 that answered the current login with a challenge:
// `/login =name=U =response=00<hex>` → `!done`.
bool AnswerChallenge(ApiWire& wire, const std::string& nameWord, const std::string& password,
                     const std::string& challengeWord) {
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
    Sentence reply;
    wire.ReadSentence(reply);
    wire.Trace().PrintSentence(reply);
    return Accepted(reply);
}

}  // namespace

// `/login =name=U =password=P` first: `!done` logs in (6.43 and later); a router before 6.43
// ignores the extra words and hands out a challenge, answered on the same connection; a refusal
// is final, so that the router logs one failure, not two.
bool LoginOnWire(ApiWire& wire, const std::string& userName, const std::string& password) {
    const std::string nameWord = std::string("=name=") + userName.c_str();
    Sentence current;
    current.szSentence.push_back("/login");
    current.szSentence.push_back(nameWord);
    current.szSentence.push_back(std::string("=password=") + password.c_str());
    if (!wire.WriteSentence(current)) return false;
    Sentence reply;
    wire.ReadSentence(reply);
    wire.Trace().PrintSentence(reply);
    if (reply.returnType != kDone) {
        wire.Trace().Line("Error.\n");
        return false;
    }
    if (reply.hadTrap) return false;
    std::string challengeWord;
    if (!FindChallengeWord(reply, challengeWord)) return true;
    return AnswerChallenge(wire, nameWord, password, challengeWord);
}

}  // namespace routerapi
}  // namespace mk
