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

WideText ValueOf(routerapi::SentenceView entry, size_t wordIndex, const char* attribute) {
    WideText word(entry.data(wordIndex));
    const uint32_t prefixLength = static_cast<uint32_t>(std::strlen(attribute));
    return word.Right(word.Length() > prefixLength ? word.Length() - prefixLength : 0);
}

}  // namespace operations
}  // namespace mk
