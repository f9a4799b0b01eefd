#include "sentence.h"

#include <cstring>

namespace mk {
namespace routerapi {

std::string WordList::operator[](size_t index) const { return std::string(data(index), length(index)); }

void WordList::push_back(const std::string& word) { push_back(word.data(), word.size()); }

void WordList::push_back(const char* word, size_t length) {
    char* out = bytes.Extend(length + 1);
    std::memcpy(out, word, length);
    out[length] = '\0';
    bytes.Grow(length + 1);
    ends.push_back(static_cast<uint32_t>(bytes.size() - 1));
}

void WordList::EndOpen() {
    bytes.push_back('\0');
    ends.push_back(static_cast<uint32_t>(bytes.size() - 1));
}

void WordList::clear() {
    bytes.clear();
    ends.clear();
}

void WordList::Free() {
    bytes.Free();
    ends.Free();
}

void WordList::Truncate(size_t count) {
    if (count >= ends.size()) return DropOpen();
    bytes.Shrink(count == 0 ? 0 : ends[count - 1] + 1);
    ends.Shrink(count);
}

int SentenceView::FindIndex(const char* attribute) const {
    const size_t prefix = std::strlen(attribute);
    for (size_t i = 0; i < count; ++i) {
        if (length(i) >= prefix && std::memcmp(data(i), attribute, prefix) == 0) return static_cast<int>(i);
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

void Block::KeepSentence(int32_t returnType, bool trapBefore) {
    spans.push_back(
        Span{static_cast<uint32_t>(kept), static_cast<uint32_t>(words.size() - kept), returnType, trapBefore});
    kept = words.size();
}

std::string GetWord(SentenceView sentence, size_t index) { return sentence[index]; }

}  // namespace routerapi
}  // namespace mk
