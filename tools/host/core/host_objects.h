// What the host hands the component: its memory manager and its connection object.
#pragma once

#include "host_abi.h"
#include "sys.h"

namespace mkhost {

// Hands out blocks (filled with 0xCD, so a missing terminator shows) and counts them.
// In refusing mode every request is answered false with a null pointer.
class CountingMemoryManager : public IMemoryManager {
public:
    CountingMemoryManager();
    ~CountingMemoryManager();

    bool HOST_CALL AllocMemory(void** memory, unsigned long bytes) override;
    void HOST_CALL FreeMemory(void** memory) override;

    void SetRefusing(bool refusing);
    bool Refusing() const { return refusing; }
    // Size of a live block handed out here, or -1 when the pointer is not one.
    long BlockSize(const void* block);
    void Release(const void* block);  // the host frees a block it was given

    struct Counts {
        unsigned long requests;
        unsigned long granted;
        unsigned long freedByComponent;
        unsigned long freedByHost;
        unsigned long live;
        unsigned long lastBytes;
        unsigned long foreignFrees;  // FreeMemory of a pointer that is no live block
    };
    Counts Snapshot();

private:
    struct Block {
        Block* next;
        unsigned long bytes;
    };
    bool Unlink(const void* block);

    sys::Mutex* mutex;
    Block* blocks = nullptr;
    bool refusing = false;
    Counts counts = {};
};

// A plausible host connection: answers every call and counts them (the component makes none).
class HostConnection : public IAddInDefBase {
public:
    bool HOST_CALL AddError(unsigned short, const HChar*, const HChar*, long) override { return Count(true); }
    bool HOST_CALL Read(HChar*, Variant*, long*, HChar**) override { return Count(false); }
    bool HOST_CALL Write(HChar*, Variant*) override { return Count(false); }
    bool HOST_CALL RegisterProfileAs(HChar*) override { return Count(true); }
    bool HOST_CALL SetEventBufferDepth(long) override { return Count(true); }
    long HOST_CALL GetEventBufferDepth() override { return Count(true) ? 1 : 0; }
    bool HOST_CALL ExternalEvent(HChar*, HChar*, HChar*) override { return Count(true); }
    void HOST_CALL CleanEventBuffer() override { Count(true); }
    bool HOST_CALL SetStatusLine(HChar*) override { return Count(true); }
    void HOST_CALL ResetStatusLine() override { Count(true); }

    unsigned long Calls() const { return calls; }

private:
    bool Count(bool answer) {
        __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
        return answer;
    }
    unsigned long calls = 0;
};

}  // namespace mkhost
