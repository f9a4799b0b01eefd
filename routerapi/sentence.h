// Sentences and blocks: the values API traffic passes through the system in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "growing_array.h"

namespace mk {
namespace routerapi {

// returnType values; ReadSentence hands out only kNone and kDone.
enum ReturnType : int32_t { kNone = 0, kDone = 1, kTrap = 2, kFatal = 3 };

// Words stored back to back, each followed by a 0 byte, with where each ends: one store for a
// sentence, or for every sentence of a 100,000-entry listing. The ends take 2 bytes a word: each
// counts from the start of its group of 256 words, unless the group's bytes pass 64 KiB (long
// words), whose ends are kept whole. That is for memory alone (4-byte ends read a little
// faster): a host's peak RSS at 100,000 users is 23.2 MiB with it, 1.46 times the 16.7 MB reply,
// and 25.4 MiB with 4-byte ends, 1.59 times, past the 1.5 of docs/benchmarks.md.
class WordList {
public:
    size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::string operator[](size_t index) const;  // a copy; index < size()
    const char* data(size_t index) const { return bytes.data() + Start(index); }  // zero-terminated; index < size()
    size_t length(size_t index) const { return End(index) - Start(index); }
    void push_back(const std::string& word);
    void push_back(const char* word, size_t length);
    void clear();  // keeps the memory
    void Free();  // gives the memory back
    void Fit();  // room for the words it holds, the rest given back
    void Truncate(size_t count);  // keeps the first count words

    // A word gathered piece by piece: appended to, then ended (a word) or dropped (nothing).
    void AppendToOpen(const char* piece, size_t length) { bytes.Append(piece, length); }
    void EndOpen() {
        bytes.push_back('\0');
        PushEnd(bytes.size() - 1);
    }
    void DropOpen() { bytes.Shrink(Start(size())); }
    size_t StoredBytes() const {
        return bytes.capacity() + ends.capacity() * sizeof(uint16_t) +
               (groups.capacity() + whole.capacity()) * sizeof(uint32_t);
    }
    size_t UsedBytes() const {  // of StoredBytes, what the words take
        return bytes.size() + ends.size() * sizeof(uint16_t) + (groups.size() + whole.size()) * sizeof(uint32_t);
    }
    size_t WholeEndBytes() const { return whole.size() * sizeof(uint32_t); }  // the ends of long words' groups

private:
    static const size_t kGroup = 256;
    static const uint32_t kWhole = 0x80000000u;  // a group whose ends are in whole, from there on

    size_t End(size_t index) const {  // of word index: where its 0 byte is
        const uint32_t group = groups[index / kGroup];
        return group & kWhole ? whole[(group & ~kWhole) + index % kGroup] : group + ends[index];
    }
    size_t Start(size_t index) const { return index == 0 ? 0 : End(index - 1) + 1; }
    void PushEnd(size_t end) {  // of the word that comes next
        const size_t index = ends.size();
        if (index % kGroup != 0 && !(groups.back() & kWhole) && end - groups.back() <= 0xFFFF) {
            ends.push_back(static_cast<uint16_t>(end - groups.back()));
            return;
        }
        PushEndAnew(end);
    }
    void PushEndAnew(size_t end);  // the first of a group, or one past its 64 KiB
    void MakeWhole(size_t group);

    GrowingArray<char> bytes;
    GrowingArray<uint16_t> ends;  // of each word, from its group's start
    GrowingArray<uint32_t> groups;  // where each group's first word starts, or kWhole and its place in whole
    GrowingArray<uint32_t> whole;  // the ends of the words of groups past 64 KiB
};

struct Sentence;

// One sentence's words inside a store, read in place: `!re =.id=*1 =name=bob`.
class SentenceView {
public:
    SentenceView(const Sentence& sentence);  // NOLINT: a sentence is read as a view of itself
    SentenceView(const WordList& store, size_t first, size_t count, int32_t returnType, bool hadTrap)
        : store(&store), first(first), count(count), returnType(returnType), hadTrap(hadTrap) {}

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const char* data(size_t index) const { return store->data(first + index); }  // index < size()
    size_t length(size_t index) const { return store->length(first + index); }
    std::string operator[](size_t index) const { return (*store)[first + index]; }
    // The value of the first word that starts with attribute ("=name="), past it; null when none.
    const char* Find(const char* attribute) const;
    int FindIndex(const char* attribute) const;  // its word's index, -1 when none

private:
    const WordList* store;
    size_t first;
    size_t count;

public:
    int32_t returnType;
    bool hadTrap;  // a !trap (or !fatal) came before this sentence in the same read
};

// One API sentence of its own, as a request is built and a single reply read.
struct Sentence {
    WordList szSentence;
    int32_t returnType = kNone;
    bool hadTrap = false;  // a !trap (or !fatal) came before this sentence in the same read
    std::string trapMessage;  // its =message= value; empty when none
};

inline SentenceView::SentenceView(const Sentence& sentence)
    : SentenceView(sentence.szSentence, 0, sentence.szSentence.size(), sentence.returnType, sentence.hadTrap) {}

// The reply to one command, its closing sentence last: every word in one store.
class Block {
public:
    class Iterator {
    public:
        Iterator(const Block& block, size_t index) : block(&block), index(index) {}
        SentenceView operator*() const { return (*block)[index]; }
        Iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }

    private:
        const Block* block;
        size_t index;
    };

    size_t size() const { return spans.size(); }
    bool empty() const { return spans.empty(); }
    SentenceView operator[](size_t index) const {
        const Span& span = spans[index];
        return SentenceView(words, span.first, span.count, span.returnType, span.hadTrap);
    }
    SentenceView back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }
    void clear();  // keeps the memory for the next reply
    void Free();  // gives the memory back
    // Room that no reply ended since the last call needed goes back once it passes four times the
    // most they took and 64 KiB: a connection's listing block, kept from call to call, is told at
    // the end of each call.
    void GiveBackSpare();
    size_t StoredBytes() const { return words.StoredBytes() + spans.capacity() * sizeof(Span); }
    size_t UsedBytes() const { return words.UsedBytes() + spans.size() * sizeof(Span); }  // of StoredBytes
    void ReplyEnded();  // what this reply takes counts toward the room GiveBackSpare keeps

    // Reading into the block: the words of the sentence being read go on at the store's end,
    // then KeepSentence makes them a sentence, or DropSentence takes them back.
    WordList& Store() { return words; }
    void KeepSentence(int32_t returnType, bool hadTrap);
    void DropSentence() { words.Truncate(kept); }
    size_t SentenceStart() const { return kept; }

    bool hadTrap = false;  // the reply carried a !trap or !fatal
    std::string trapMessage;  // the first trap's =message= value

    struct Span {
        uint32_t first;
        uint32_t count;
        int32_t returnType;
        bool hadTrap;
    };

private:
    WordList words;
    GrowingArray<Span> spans;
    size_t kept = 0;  // words of kept sentences
    size_t mostUsed = 0;  // the most a reply ended since GiveBackSpare took
};

}  // namespace routerapi
}  // namespace mk
