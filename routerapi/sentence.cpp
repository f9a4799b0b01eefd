#include "sentence.h"

#include "trace.h"

namespace mk {
namespace routerapi {

std::string WordList::operator[](size_t index) const { return std::string(data(index), length(index)); }

const char* WordList::data(size_t index) const { return bytes.data() + (index == 0 ? 0 : ends[index - 1] + 1); }

size_t WordList::length(size_t index) const { return ends[index] - (index == 0 ? 0 : ends[index - 1] + 1); }

void WordList::push_back(const std::string& word) { push_back(word.data(), word.size()); }

void WordList::push_back(const char* word, size_t length) {
    bytes.append(word, length);
    bytes.push_back('\0');
    ends.push_back(static_cast<uint32_t>(bytes.size() - 1));
}

void WordList::clear() {
    bytes.clear();
    ends.clear();
}

void AddSentenceToBlock(Block& block, const Sentence& sentence) {
    block.sentences.push_back(sentence);
    Trace("AddSentenceToBlock Size=%d\n", static_cast<int>(block.sentences.size()));
    Trace("AddSentenceToBlock succeeded\n");
}

std::string GetWord(const Sentence& sentence, size_t index) { return sentence.szSentence[index]; }

Sentence GetSentence(const Block& block, size_t index) { return block.sentences[index]; }

void PrintSentence(const Sentence& sentence) {
    Trace("Sentence Word Count = %d\n", static_cast<int>(sentence.szSentence.size()));
    Trace("Sentence returnType = %d\n", sentence.returnType);
    for (size_t i = 0; i < sentence.szSentence.size(); ++i) Trace("%s\n", ShownWord(sentence.szSentence.data(i)));
    Trace("\n");
}

void PrintBlock(const Block& block) {
    Trace("PrintBlock\n");
    Trace("Block Size = %d\n", static_cast<int>(block.sentences.size()));
    for (const Sentence& sentence : block.sentences) PrintSentence(sentence);
}

}  // namespace routerapi
}  // namespace mk
