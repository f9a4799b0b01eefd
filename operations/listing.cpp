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

bool ReadListing(routerapi::ApiConnection& connection, const char* command, routerapi::Block& block) {
    routerapi::Sentence request;
    request.szSentence.push_back(command);
    return Exchange(connection, request, block) && !block.hadTrap;
}

bool IsEntry(routerapi::SentenceView sentence) {
    return sentence.size() > kNameWord && std::strcmp(sentence.data(0), "!re") == 0;
}

WideText ValueOf(routerapi::SentenceView entry, size_t wordIndex, uint32_t prefixLength) {
    WideText word(entry.data(wordIndex));
    int32_t remaining = static_cast<int32_t>(word.Length()) - static_cast<int32_t>(prefixLength);
    return word.Right(static_cast<uint32_t>(remaining));
}

}  // namespace operations
}  // namespace mk
