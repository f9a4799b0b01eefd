// Requests, answers and listing entries, as the hotspot operations share them.
#include "listing.h"

#include <cstring>
#include <utility>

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

WantedName::WantedName(WideText text, std::string bytes)
    : text(std::move(text)), bytes(std::move(bytes)), bytesDecide(BytesDecideTexts()) {}

// The word starts with the attribute (found by it).
std::string ValueOf(routerapi::SentenceView entry, size_t wordIndex, const char* attribute) {
    const size_t prefixLength = std::strlen(attribute);
    const size_t wordLength = entry.length(wordIndex);
    if (wordLength <= prefixLength) return std::string();
    return std::string(entry.data(wordIndex) + prefixLength, wordLength - prefixLength);
}

bool ValueIs(routerapi::SentenceView entry, size_t wordIndex, const char* attribute, const WantedName& wanted) {
    const size_t prefixLength = std::strlen(attribute);
    const size_t wordLength = entry.length(wordIndex);
    const size_t valueLength = wordLength > prefixLength ? wordLength - prefixLength : 0;
    const char* value = entry.data(wordIndex) + (wordLength - valueLength);
    if (valueLength == wanted.bytes.size() && std::memcmp(value, wanted.bytes.data(), valueLength) == 0) {
        return true;
    }
    if (wanted.bytesDecide) {
        return false;
    }
    for (size_t i = 0; i < valueLength; ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80) {
            return WideText(value).Equals(wanted.text);  // the word holds no 0 byte: the decoder drops them
        }
    }
    return false;  // ASCII bytes read as themselves in every code page
}

}  // namespace operations
}  // namespace mk
