// Loading the test flavour once and giving each test a fresh object.
#include "addin_fixture.h"

#include <mutex>

#include "core/text.h"

namespace mktest {

namespace {

// Gives the tests one library loaded for the whole process, a new object for each test and a check
// that texts handed to the host are given back. The wait hook appends to a list guarded by the
// mutex, and TakeWaits empties it, so a test sees just the waits since the last take. TearDown
// destroys the object before it counts live blocks, so a text must be released first, as
// TakeHostText does.
std::mutex waitsMutex;
std::vector<unsigned> waits;

void RecordWait(unsigned milliseconds) {
    std::lock_guard<std::mutex> lock(waitsMutex);
    waits.push_back(milliseconds);
}

void IgnoreNotice(const char*) {}

}  // namespace

std::u16string U16(const char* utf8) {
    mkhost::WideText wide;
    wide.AppendUtf8(utf8, mkhost::Length(utf8));
    return std::u16string(wide.Data(), wide.Size());
}

std::string Utf8(const HChar* text) {
    if (!text) {
        return "(null)";
    }
    mkhost::Text out;
    out.AppendUtf16(text, mkhost::Length(text));
    return std::string(out.Data(), out.Size());
}

mkhost::AddInLibrary& TestLibrary() {
    // The static's initialiser runs once even if threads race for it, and the library is not
    // deleted here, so it stays usable during static destruction.
    static mkhost::AddInLibrary* library = [] {
        auto* loaded = new mkhost::AddInLibrary();
        mkhost::Text error;
        if (!loaded->Load(MK_LIBRARY_TESTHOOKS, &error) || !loaded->Complete() || !loaded->setTestHooks) {
            ADD_FAILURE() << "cannot use " << MK_LIBRARY_TESTHOOKS << ": " << error.Data();
            // A recorded failure alone would not stop the run, and later tests would call through
            // missing functions.
            std::abort();
        }
        loaded->setTestHooks(RecordWait, IgnoreNotice);
        return loaded;
    }();
    return *library;
}

std::vector<unsigned> TakeWaits() {
    std::lock_guard<std::mutex> lock(waitsMutex);
    std::vector<unsigned> taken;
    taken.swap(waits);
    return taken;
}

void AddInTest::SetUp() {
    ASSERT_NE(library.getClassObject(U16("CAddInNative").c_str(), &object), 0);
    ASSERT_NE(object, nullptr);
    TakeWaits();
}

void AddInTest::TearDown() {
    if (object) {
        EXPECT_EQ(library.destroyObject(&object), 0);
    }
    EXPECT_EQ(memory.Snapshot().live, 0u) << "a text handed to the host was not given back";
}

std::string AddInTest::TakeHostText(const HChar* text, long* blockBytes) {
    long bytes = text ? memory.BlockSize(text) : -1;
    if (blockBytes) {
        *blockBytes = bytes;
    }
    if (text && bytes < 0) {
        ADD_FAILURE() << "a text that is not a block of the host's memory manager";
        return Utf8(text);
    }
    std::string result = "(null)";
    if (text) {
        size_t units = static_cast<size_t>(bytes) / sizeof(HChar);
        size_t length = 0;
        // The block's size bounds the search, so a missing terminator cannot lead it past the end.
        // A block of 10 bytes has 5 units and room for 4 characters.
        while (length < units && text[length]) {
            ++length;
        }
        EXPECT_LT(length, units) << "the text has no terminator inside its block";
        mkhost::Text out;
        out.AppendUtf16(text, length);
        result.assign(out.Data(), out.Size());
        memory.Release(text);
    }
    return result;
}

}  // namespace mktest
