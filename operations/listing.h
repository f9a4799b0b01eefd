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

// A user name a walk looks for: its text, and its bytes in the code page (`Иван` under 1251:
// C8 E2 E0 ED), which a listing's word holds when it names the same user.
struct WantedName {
    WantedName(WideText text, std::string bytes);
    WideText text;
    std::string bytes;
    bool bytesDecide;  // BytesDecideTexts() when made; otherwise other bytes may read as the text
};

// The value of the word after its attribute prefix ("=name="), as the router sent its bytes.
std::string ValueOf(routerapi::SentenceView entry, size_t wordIndex, const char* attribute);
// The value reads as the wanted name through the code page: the same bytes, or under a code page
// that reads other bytes as the same text (932: FA 4A and 87 54 are both U+2160), the same text.
bool ValueIs(routerapi::SentenceView entry, size_t wordIndex, const char* attribute, const WantedName& wanted);

}  // namespace operations
}  // namespace mk
