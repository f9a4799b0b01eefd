// One command and its whole answer, and taking a listing's entries apart.
#pragma once

#include <cstdint>
#include <string>

#include "../routerapi/api_connection.h"
#include "wide_text.h"

namespace mk {
namespace operations {

const uint32_t kIdPrefixLength = 5;  // "=.id="
const uint32_t kNamePrefixLength = 6;  // "=name=", and "=user=" in a cookie entry
const size_t kIdWord = 1;
const size_t kNameWord = 2;

// Sends one sentence and reads its answer into block, tracing it. True when the sentence went
// out and the answer was read to its closing !done; nothing is read when nothing was sent
// (then *sent, when given, is false).
bool Exchange(routerapi::ApiConnection& connection, const routerapi::Sentence& request, routerapi::Block& block,
              bool* sent = nullptr);

// A listing worth walking: read whole, no trap. `/ip/hotspot/user/print` and its reply.
bool ReadListing(routerapi::ApiConnection& connection, const char* command, routerapi::Block& block);

// A data sentence with an id and a name: `!re =.id=*1 =name=bob ...`. Not `!empty`, not `!done`,
// not the empty sentences of a closed connection.
bool IsEntry(routerapi::SentenceView sentence);

// The word's text after its prefix, through the ANSI code page; a word shorter than the
// prefix is taken whole.
WideText ValueOf(routerapi::SentenceView entry, size_t wordIndex, uint32_t prefixLength);

}  // namespace operations
}  // namespace mk
