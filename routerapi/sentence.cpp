#include "sentence.h"

#include "trace.h"

namespace mk {
namespace routerapi {

std::string WordList::operator[](size_t index) const { return std::string(data(index), length(index)); }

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

namespace {

// The thread's active buffer, or a buffer of the call's own that goes out when it ends.
template <typename Print>
void IntoActiveTrace(Print print) {
    if (TraceBuffer* active = ActiveTrace()) return print(*active);
    TraceBuffer own;
    print(own);
}

}  // namespace

void AddSentenceToBlock(Block& block, const Sentence& sentence) {
    IntoActiveTrace([&](TraceBuffer& trace) { AddSentenceToBlock(block, sentence, trace); });
}

void AddSentenceToBlock(Block& block, const Sentence& sentence, TraceBuffer& trace) {
    block.sentences.push_back(sentence);
    trace.Text("AddSentenceToBlock Size=");
    trace.Decimal(static_cast<int>(block.sentences.size()));
    trace.Text("\nAddSentenceToBlock succeeded\n");
}

std::string GetWord(const Sentence& sentence, size_t index) { return sentence.szSentence[index]; }

Sentence GetSentence(const Block& block, size_t index) { return block.sentences[index]; }

void PrintSentence(const Sentence& sentence) {
    IntoActiveTrace([&](TraceBuffer& trace) { PrintSentence(sentence, trace); });
}

void PrintSentence(const Sentence& sentence, TraceBuffer& trace) {
    const WordList& words = sentence.szSentence;
    trace.Text("Sentence Word Count = ");
    trace.Decimal(static_cast<int>(words.size()));
    trace.Text("\nSentence returnType = ");
    trace.Decimal(sentence.returnType);
    trace.Text("\n");
    for (size_t i = 0; i < words.size(); ++i) {
        const char* word = words.data(i);
        trace.WordLine("", word, TextLength(word, words.length(i)));
    }
    trace.Text("\n");
}

void PrintBlock(const Block& block) {
    IntoActiveTrace([&](TraceBuffer& trace) { PrintBlock(block, trace); });
}

void PrintBlock(const Block& block, TraceBuffer& trace) {
    trace.Text("PrintBlock\nBlock Size = ");
    trace.Decimal(static_cast<int>(block.sentences.size()));
    trace.Text("\n");
    for (const Sentence& sentence : block.sentences) PrintSentence(sentence, trace);
}

}  // namespace routerapi
}  // namespace mk
