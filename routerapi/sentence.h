// Sentences and blocks: the values API traffic passes through the system in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mk {
namespace routerapi {

// returnType values; ReadSentence hands out only kNone and kDone.
enum ReturnType : int32_t { kNone = 0, kDone = 1, kTrap = 2, kFatal = 3 };

// Words of one sentence, stored back to back so a 100,000-entry listing stays compact.
class WordList {
public:
    size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::string operator[](size_t index) const;  // a copy; index < size()
    const char* data(size_t index) const { return bytes.data() + Start(index); }  // zero-terminated; index < size()
    size_t length(size_t index) const { return ends[index] - Start(index); }
    void push_back(const std::string& word);
    void push_back(const char* word, size_t length);
    void clear();

private:
    size_t Start(size_t index) const { return index == 0 ? 0 : ends[index - 1] + 1; }

    std::string bytes;  // each word followed by one 0 byte
    std::vector<uint32_t> ends;  // offset of each word's 0 byte
};

// One API sentence: `!re =.id=*1 =name=bob`.
struct Sentence {
    WordList szSentence;
    int32_t returnType = kNone;
    bool hadTrap = false;  // a !trap (or !fatal) came before this sentence in the same read
    std::string trapMessage;  // its =message= value; empty when none
};

// The reply to one command, its closing sentence last.
struct Block {
    std::vector<Sentence> sentences;
    bool hadTrap = false;  // the reply carried a !trap or !fatal
    std::string trapMessage;  // the first trap's =message= value
    size_t size() const { return sentences.size(); }
};

class TraceBuffer;

// Each traces into the thread's active trace buffer, or into the one given.
void AddSentenceToBlock(Block& block, const Sentence& sentence);  // appends a copy; traced
void AddSentenceToBlock(Block& block, const Sentence& sentence, TraceBuffer& trace);
std::string GetWord(const Sentence& sentence, size_t index);  // index < word count
Sentence GetSentence(const Block& block, size_t index);  // index < size
void PrintSentence(const Sentence& sentence);
void PrintSentence(const Sentence& sentence, TraceBuffer& trace);
void PrintBlock(const Block& block);
void PrintBlock(const Block& block, TraceBuffer& trace);

}  // namespace routerapi
}  // namespace mk
