#include "decoder.h"

#include <algorithm>
#include <cstring>

namespace mk {
namespace routerapi {

namespace {

// The length is compared first, so the word needs no closing zero and a longer word that merely
// starts alike does not match; !re gives kNone.
int32_t ReplyWordType(const char* word, size_t length) {
    if (length == 5 && std::memcmp(word, "!done", 5) == 0) return kDone;
    if (length == 5 && std::memcmp(word, "!trap", 5) == 0) return kTrap;
    if (length == 6 && std::memcmp(word, "!fatal", 6) == 0) return kFatal;
    return kNone;
}

}  // namespace

// The store may already hold words, so its present end bytes are the baseline and just later
// growth is charged. The reply cost and the sticky bound carry over.
void SentenceDecoder::StartSentence(WordList& target) {
    store = &target;
    wholeEndBytes = target.WholeEndBytes();
    stage = kPrefix;
    awaited = false;
    words = 0;
    returnType = kNone;
}

SentenceDecoder::Status SentenceDecoder::Decode(const char*& at, const char* end) {
    if (tooLong) return kTooLong;
    for (;;) {
        switch (stage) {
            case kPrefix: {
                if (at == end) {
                    if (!awaited && watched) observer.WordAwaited();
                    awaited = true;
                    return kNeedBytes;
                }
                const unsigned first = static_cast<unsigned char>(*at);
                const size_t here = static_cast<size_t>(end - at) - 1;
                // Most words: a one-byte prefix, the whole word here, no zero byte in it.
                if (first < 0x80 && here >= first && replyBytes + 1 + first <= replyByteLimit &&
                    !std::memchr(at + 1, 0, first)) {
                    if (watched) observer.ShortWordRead(at + 1, first, awaited);
                    awaited = false;
                    replyBytes += 1 + first;
                    at += 1 + first;
                    if (first == 0) return SentenceEnded();
                    store->push_back(at - first, first);
                    WordKept();
                    continue;
                }
                ++at;
                ++replyBytes;
                if (watched) observer.PrefixBegun(first, awaited);
                awaited = false;
                if ((first & 0xE0) == 0xE0) {
                    extra = 3;
                    length = first & 0x1F;
                } else if ((first & 0xC0) == 0xC0) {
                    extra = 2;
                    length = first & 0x3F;
                } else if (first & 0x80) {
                    extra = 1;
                    length = first & 0x7F;
                } else {
                    extra = 0;
                    length = first;
                }
                stage = kPrefixRest;
                break;
            }
            case kPrefixRest: {
                while (extra > 0) {
                    if (at == end) return kNeedBytes;
                    length = (length << 8) | static_cast<unsigned char>(*at++);
                    ++replyBytes;
                    --extra;
                }
                Status status = LengthKnown();
                if (status != kNeedBytes) return status;
                break;
            }
            case kBody: {
                while (got < length) {
                    if (at == end) return kNeedBytes;
                    size_t take =
                        std::min({static_cast<size_t>(end - at), length - got, kWordPiece - got % kWordPiece});
                    if (!zeroInPiece) {
                        const void* zero = std::memchr(at, 0, take);
                        store->AppendToOpen(at, zero ? static_cast<size_t>(static_cast<const char*>(zero) - at) : take);
                        zeroInPiece = zero != nullptr;
                    }
                    at += take;
                    replyBytes += take;
                    got += take;
                    if (got % kWordPiece == 0) zeroInPiece = false;
                }
                store->EndOpen();
                if (store->WholeEndBytes() > wholeEndBytes) replyBytes += store->WholeEndBytes() - wholeEndBytes;
                wholeEndBytes = store->WholeEndBytes();
                const size_t last = store->size() - 1;
                if (store->length(last) == 0) {
                    // every piece began with a zero byte: the word reads as the empty one
                    store->Truncate(last);
                    wholeEndBytes = store->WholeEndBytes();
                    if (watched) observer.WordRead("", 0);
                    stage = kPrefix;
                    return SentenceEnded();
                }
                if (watched) observer.WordRead(store->data(last), store->length(last));
                stage = kPrefix;
                WordKept();
                break;
            }
        }
    }
}

SentenceDecoder::Status SentenceDecoder::LengthKnown() {
    if (watched) observer.LengthRead(length);
    if (length == 0) {
        stage = kPrefix;
        return SentenceEnded();
    }
    // Refused before any of the body is stored, so a huge announced length takes no memory.
    if (replyBytes + length > replyByteLimit) {
        tooLong = true;
        return kTooLong;
    }
    stage = kBody;
    got = 0;
    zeroInPiece = false;
    return kNeedBytes;  // go on
}

void SentenceDecoder::FirstWordKept() {
    // The last word in the store, not word 0: earlier sentences may lie before it.
    const size_t last = store->size() - 1;
    returnType = ReplyWordType(store->data(last), store->length(last));
    if (returnType != kNone && watched) observer.ReplyWordRead(returnType);
}

SentenceDecoder::Status SentenceDecoder::SentenceEnded() {
    // A sentence with no words adds no Block cost, but the bytes read for it are already counted.
    if (words > 0) replyBytes += kSentenceCost;
    // Endless empty sentences or traps count against the bound as much as long words do.
    if (replyBytes > replyByteLimit) {
        tooLong = true;
        return kTooLong;
    }
    return kSentenceEnded;
}

}  // namespace routerapi
}  // namespace mk
