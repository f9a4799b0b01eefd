// A host's view of the loaded .so for the tests: the library, one object, and the host's
// memory manager and connection, all through the host core's own copy of the interfaces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host_abi.h"
#include "core/host_objects.h"
#include "core/library.h"

namespace mktest {

using mkhost::HChar;

std::u16string U16(const char* utf8);
std::string Utf8(const HChar* text);  // "(null)" for a null pointer

// The test flavour, loaded once, with a wait hook that records instead of sleeping.
mkhost::AddInLibrary& TestLibrary();
std::vector<unsigned> TakeWaits();

class AddInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    mkhost::IInitDoneBase* InitDone() { return object; }
    mkhost::ILanguageExtenderBase* Extender() { return object; }
    // A text the component handed over: its UTF-8, the block's size, and the block given back.
    std::string TakeHostText(const HChar* text, long* blockBytes = nullptr);

    mkhost::AddInLibrary& library = TestLibrary();
    mkhost::IComponentBase* object = nullptr;
    mkhost::CountingMemoryManager memory;
    mkhost::HostConnection connection;
};

}  // namespace mktest
