// Requests, answers and listing entries, as the hotspot operations share them.
#include "listing.h"

#include <cstring>

namespace mk {
namespace operations {

bool Exchange(routerapi::ApiConnection& connection, const routerapi::Sentence& request, routerapi::Block& block,
              bool* sent) {
    bool wentOut = connection.WriteSentence(request);
    if (sent) {
        *sent = wentOut;
    }
    if (!wentOut) {
        return false;
    }
    bool whole = connection.ReadBlock(block);
    connection.Wire().Trace().PrintBlock(block);
    return whole;
}

const routerapi::Block* ReadListing(routerapi::ApiConnection& connection, const char* command) {
    routerapi::Sentence request;
    request.szSentence.push_back(command);
    routerapi::Block& block = connection.ListingBlock();
    if (Exchange(connection, request, block) && !block.hadTrap) {
        return &block;
    }
    block.Free();  // a cut or refused listing is not kept, nor the memory of its store
    return nullptr;
}

bool FindEntry(routerapi::SentenceView sentence, const char* nameAttribute, EntryWords& found) {
    found = EntryWords();
    if (sentence.empty() || std::strcmp(sentence.data(0), "!re") != 0) {
        return false;
    }
    const int id = sentence.FindIndex(kIdAttribute);
    const int name = sentence.FindIndex(nameAttribute);
    if (id < 1 || name < 1) {
        return false;
    }
    found.id = static_cast<size_t>(id);
    found.name = static_cast<size_t>(name);
    return true;
}

// The word starts with the attribute (found by it), whose ASCII bytes are a unit each in any code page.
WideText ValueOf(routerapi::SentenceView entry, size_t wordIndex, const char* attribute) {
    const size_t prefixLength = std::strlen(attribute);
    if (entry.length(wordIndex) <= prefixLength) return WideText();
    return WideText(entry.data(wordIndex) + prefixLength);
}

bool ValueIs(routerapi::SentenceView entry, size_t wordIndex, const char* attribute, const WideText& wanted) {
    const size_t prefixLength = std::strlen(attribute);
    const size_t wordLength = entry.length(wordIndex);
    const size_t valueLength = wordLength > prefixLength ? wordLength - prefixLength : 0;
    const unsigned char* value = reinterpret_cast<const unsigned char*>(entry.data(wordIndex)) + prefixLength;
    const WCHAR_T* units = wanted.Units();
    const size_t wantedLength = wanted.Length();
    for (size_t i = 0;; ++i) {
        const bool valueGoesOn = i < valueLength;
        const bool wantedGoesOn = i < wantedLength;
        if ((valueGoesOn && value[i] >= 0x80) || (wantedGoesOn && units[i] >= 0x80)) {
            return ValueOf(entry, wordIndex, attribute).Equals(wanted);  // the code page decides
        }
        if (!valueGoesOn || !wantedGoesOn) return valueGoesOn == wantedGoesOn;
        if (value[i] != units[i]) return false;
    }
}

}  // namespace operations
}  // namespace mk
