// The word store: words of every size kept, read back and cut, as a listing and its traps use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routerapi/sentence.h"

namespace mk {
namespace routerapi {
namespace {

void ExpectHolds(const WordList& store, const std::vector<std::string>& words) {
    ASSERT_EQ(store.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(store.length(i), words[i].size()) << "word " << i;
        ASSERT_EQ(std::string(store.data(i)), words[i]) << "word " << i;
    }
}

// Word i of a run: short, but every other word of each third run of 256 is 600 bytes, so that
// those runs pass 64 KiB; one word of 70,000 bytes makes its run pass it alone.
std::string WordOf(size_t i) {
    if (i == 300) return std::string(70000, 'L');
    const size_t length = (i / 256) % 3 == 2 && i % 2 == 0 ? 600 : 1 + i % 13;
    return std::string(length, static_cast<char>('a' + i % 26));
}

TEST(WordList, WordsOfEverySizeReadBackAndCutAnywhere) {
    std::vector<std::string> model;
    WordList store;
    for (size_t i = 0; i < 20000; ++i) {
        model.push_back(WordOf(i));
        if (i % 3 == 0) {
            store.push_back(model.back());
        } else {  // the decoder's way: in pieces, then ended
            store.AppendToOpen(model.back().data(), model.back().size() / 2);
            store.AppendToOpen(model.back().data() + model.back().size() / 2,
                               model.back().size() - model.back().size() / 2);
            store.EndOpen();
        }
    }
    ExpectHolds(store, model);
    EXPECT_GT(store.WholeEndBytes(), 0u);
    // Cut inside a group whose ends are whole, at a group's edge, inside an ordinary group, to
    // nothing; then other words, and an open word dropped.
    for (size_t count : {19999u, 15000u, 12800u, 1400u, 1280u, 310u, 300u, 256u, 255u, 1u, 0u}) {
        SCOPED_TRACE(count);
        store.Truncate(count);
        model.resize(count);
        ExpectHolds(store, model);
        for (size_t i = count; i < count + 700; ++i) {
            model.push_back(WordOf(i + 1));  // other lengths than the words cut off
            store.push_back(model.back());
        }
        store.AppendToOpen("open", 4);
        store.DropOpen();
        ExpectHolds(store, model);
        store.Truncate(count);
        model.resize(count);
    }
    EXPECT_EQ(store.WholeEndBytes(), 0u) << "whole ends go with their words";
    store.push_back("", 0);
    store.push_back(std::string(1, 'x'));
    ExpectHolds(store, {"", "x"});
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
