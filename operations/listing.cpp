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

bool IsEntry(const routerapi::Sentence& sentence) {
    const routerapi::WordList& words = sentence.szSentence;
    return words.size() > kNameWord && std::strcmp(words.data(0), "!re") == 0;
}

WideText ValueOf(const routerapi::Sentence& entry, size_t wordIndex, uint32_t prefixLength) {
    WideText word(entry.szSentence.data(wordIndex));
    int32_t remaining = static_cast<int32_t>(word.Length()) - static_cast<int32_t>(prefixLength);
    return word.Right(static_cast<uint32_t>(remaining));
}

}  // namespace operations
}  // namespace mk
