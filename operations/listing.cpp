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
    routerapi::PrintBlock(block);
    return whole;
}

bool ReadListing(routerapi::ApiConnection& connection, const char* command, routerapi::Block& block) {
    routerapi::Sentence request;
    request.szSentence.push_back(command);
    return Exchange(connection, request, block) && !block.hadTrap;
}

bool FindEntry(const routerapi::Sentence& sentence, const char* nameAttribute, EntryWords& found) {
    const routerapi::WordList& words = sentence.szSentence;
    if (words.empty() || std::strcmp(words.data(0), "!re") != 0) {
        return false;
    }
    const size_t idLength = std::strlen(kIdAttribute);
    const size_t nameLength = std::strlen(nameAttribute);
    found = EntryWords();
    for (size_t i = 1; i < words.size() && (found.id == 0 || found.name == 0); ++i) {
        if (found.id == 0 && std::strncmp(words.data(i), kIdAttribute, idLength) == 0) {
            found.id = i;
        } else if (found.name == 0 && std::strncmp(words.data(i), nameAttribute, nameLength) == 0) {
            found.name = i;
        }
    }
    return found.id != 0 && found.name != 0;
}

WideText ValueOf(const routerapi::Sentence& entry, size_t wordIndex, const char* attribute) {
    WideText word(entry.szSentence.data(wordIndex));
    const uint32_t prefixLength = static_cast<uint32_t>(std::strlen(attribute));
    return word.Right(word.Length() > prefixLength ? word.Length() - prefixLength : 0);
}

}  // namespace operations
}  // namespace mk
