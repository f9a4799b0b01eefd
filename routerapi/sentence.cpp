/*
 * Stores words back to back and rebuilds each word's place from compact end offsets, so a large
 * reply needs no allocation per word. Words enter through the open tail of the store, and a block
 * then turns those added since its last kept sentence into a span. Views search the words in
 * place. The block also remembers how much its ended replies used, which decides when spare room
 * goes back.
 */
#include "sentence.h"

#include <cstring>

namespace mk {
namespace routerapi {

std::string WordList::operator[](size_t index) const { return std::string(data(index), length(index)); }

void WordList::push_back(const std::string& word) { push_back(word.data(), word.size()); }

// Out of line: inlined into the decoder, g++ copies a word it knows to be under 128 bytes with
// rep movsq, which made IsUser of 100,000 users 12 ms slower natively.
void WordList::push_back(const char* word, size_t length) {
    bytes.Append(word, length);
    EndOpen();
}

// Start(index) reads the previous word's end, so a new group's start is taken before this word's
// end is added.
void WordList::PushEndAnew(size_t end) {
    const size_t index = ends.size();
    if (index % kGroup == 0) groups.push_back(static_cast<uint32_t>(Start(index)));
    const size_t group = index / kGroup;
    if (!(groups[group] & kWhole)) {
        const size_t fromStart = end - groups[group];
        if (fromStart <= 0xFFFF) {
            ends.push_back(static_cast<uint16_t>(fromStart));
            return;
        }
        MakeWhole(group);
    }
    // The 0 is a filler: ends keeps one entry a word, since its size is the word count.
    ends.push_back(0);
    whole.push_back(static_cast<uint32_t>(end));
}

void WordList::MakeWhole(size_t group) {
    const uint32_t start = groups[group];
    const size_t place = whole.size();
    // Offsets become store positions: in a group starting at 1000, offset 5 becomes 1005. The word
    // being added is not in ends yet; the caller appends its end afterwards.
    for (size_t i = group * kGroup; i < ends.size(); ++i) whole.push_back(start + ends[i]);
    groups[group] = kWhole | static_cast<uint32_t>(place);
}

void WordList::clear() {
    bytes.clear();
    ends.clear();
    groups.clear();
    whole.clear();
}

void WordList::Free() {
    bytes.Free();
    ends.Free();
    groups.Free();
    whole.Free();
}

void WordList::Fit() {
    bytes.Fit();
    ends.Fit();
    groups.Fit();
    whole.Fit();
}

void WordList::Truncate(size_t count) {
    if (count >= ends.size()) return DropOpen();
    // Start needs the end of word count - 1, so the bytes are cut before the arrays that locate
    // it.
    bytes.Shrink(Start(count));
    const size_t keptGroups = (count + kGroup - 1) / kGroup;
    // whole ends go with their words: those of the groups dropped, the rest of a group cut short
    size_t wholeKept = whole.size();
    // Places in whole ascend with the groups, so the first whole group dropped marks where the cut
    // falls.
    for (size_t g = keptGroups; g < groups.size(); ++g) {
        if (groups[g] & kWhole) {
            wholeKept = groups[g] & ~kWhole;
            break;
        }
    }
    // With count 300, two groups stay and the second keeps 300 % 256 = 44 ends from its place on.
    if (count % kGroup != 0 && (groups[keptGroups - 1] & kWhole)) {
        wholeKept = (groups[keptGroups - 1] & ~kWhole) + count % kGroup;
    }
    whole.Shrink(wholeKept);
    groups.Shrink(keptGroups);
    ends.Shrink(count);
}

int SentenceView::FindIndex(const char* attribute) const {
    const size_t prefix = std::strlen(attribute);
    if (prefix == 0) return count == 0 ? -1 : 0;
    for (size_t i = 0; i < count; ++i) {
        const char* word = data(i);
        // the last byte of the prefix first: `=name=` against `=.id=*1`, `=password=x`
        if (length(i) >= prefix && word[prefix - 1] == attribute[prefix - 1] &&
            std::memcmp(word, attribute, prefix) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const char* SentenceView::Find(const char* attribute) const {
    int index = FindIndex(attribute);
    return index < 0 ? nullptr : data(static_cast<size_t>(index)) + std::strlen(attribute);
}

void Block::clear() {
    words.clear();
    spans.clear();
    kept = 0;
    hadTrap = false;
    trapMessage.clear();
}

void Block::Free() {
    clear();
    words.Free();
    spans.Free();
}

void Block::ReplyEnded() {
    if (UsedBytes() > mostUsed) mostUsed = UsedBytes();
}

void Block::GiveBackSpare() {
    // The present use counts too, since a reply that has not ended is missing from mostUsed.
    const size_t most = mostUsed > UsedBytes() ? mostUsed : UsedBytes();
    mostUsed = 0;
    if (StoredBytes() <= 64 * 1024 || StoredBytes() / 4 <= most) return;
    words.Fit();
    spans.Fit();
}

void Block::KeepSentence(int32_t returnType, bool trapBefore) {
    spans.push_back(
        Span{static_cast<uint32_t>(kept), static_cast<uint32_t>(words.size() - kept), returnType, trapBefore});
    kept = words.size();
}

}  // namespace routerapi
}  // namespace mk
