// One command and its whole answer, and taking a listing's entries apart.
#pragma once

#include <cstdint>
#include <string>

#include "../routerapi/api_connection.h"
#include "wide_text.h"

namespace mk {
namespace operations {

const char kIdAttribute[] = "=.id=";
const char kUserNameAttribute[] = "=name=";  // a user entry's name
const char kOwnerAttribute[] = "=user=";  // the user a cookie or an active session belongs to

// Sends one sentence and reads its answer into block, tracing it. True when the sentence went
// out and the answer was read to its closing !done; nothing is read when nothing was sent
// (then *sent, when given, is false).
bool Exchange(routerapi::ApiConnection& connection, const routerapi::Sentence& request, routerapi::Block& block,
              bool* sent = nullptr);

// A listing worth walking: read whole, no trap. `/ip/hotspot/user/print` and its reply, into the
// connection's listing block (valid until the next listing on it).
const routerapi::Block* ReadListing(routerapi::ApiConnection& connection, const char* command);

// Where an entry's id word and name word stand: 1 and 3 in `!re =.id=*2 =server=hotspot1 =name=guest1`.
struct EntryWords {
    size_t id = 0;
    size_t name = 0;
};

// A `!re` data sentence with an `=.id=` word and a nameAttribute word, wherever they stand (the
// first of each); not `!empty`, not `!done`, not the empty sentences of a closed connection.
bool FindEntry(routerapi::SentenceView sentence, const char* nameAttribute, EntryWords& words);

// The text of the word after its attribute prefix, through the ANSI code page.
WideText ValueOf(routerapi::SentenceView entry, size_t wordIndex, const char* attribute);
// ValueOf(...).Equals(wanted), without making the text while both are ASCII (every code page
// reads an ASCII byte that no other byte comes before as the same unit).
bool ValueIs(routerapi::SentenceView entry, size_t wordIndex, const char* attribute, const WideText& wanted);

}  // namespace operations
}  // namespace mk
