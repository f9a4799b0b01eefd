// The counting memory manager.
#include "host_objects.h"

#include "text.h"

namespace mkhost {

CountingMemoryManager::CountingMemoryManager() : mutex(sys::NewMutex()) {}

CountingMemoryManager::~CountingMemoryManager() {
    // Frees what nobody gave back. No lock is taken, so no other thread may still be using the
    // manager.
    while (blocks) {
        Block* next = blocks->next;
        sys::Free(blocks);
        blocks = next;
    }
    sys::DeleteMutex(mutex);
}

bool HOST_CALL CountingMemoryManager::AllocMemory(void** memory, unsigned long bytes) {
    sys::Lock(mutex);
    // Counted before the outcome is known, so requests minus granted is the number of refusals.
    ++counts.requests;
    counts.lastBytes = bytes;
    Block* block = nullptr;
    if (!refusing && memory) {
        // The header sits in front of the caller's bytes. With a 16-byte Block, a request for 10
        // takes 26 bytes and the caller gets the address 16 bytes in.
        block = static_cast<Block*>(sys::Allocate(sizeof(Block) + bytes));
    }
    if (block) {
        block->next = blocks;
        block->bytes = bytes;
        blocks = block;
        FillBytes(block + 1, 0xCD, bytes);
        ++counts.granted;
        ++counts.live;
    }
    sys::Unlock(mutex);
    if (memory) {
        *memory = block ? static_cast<void*>(block + 1) : nullptr;
    }
    return block != nullptr;
}

void HOST_CALL CountingMemoryManager::FreeMemory(void** memory) {
    if (!memory || !*memory) {
        return;
    }
    sys::Lock(mutex);
    if (Unlink(*memory)) {
        ++counts.freedByComponent;
    } else {
        // The pointer is only compared, not read or freed, so a second free of the same block is
        // normally counted here.
        ++counts.foreignFrees;
    }
    sys::Unlock(mutex);
    *memory = nullptr;
}

// The caller must hold the mutex. Walking the links and not the blocks lets the first block be
// removed like any other.
bool CountingMemoryManager::Unlink(const void* memory) {
    for (Block** link = &blocks; *link; link = &(*link)->next) {
        if (static_cast<const void*>(*link + 1) == memory) {
            Block* found = *link;
            *link = found->next;
            sys::Free(found);
            --counts.live;
            return true;
        }
    }
    return false;
}

void CountingMemoryManager::SetRefusing(bool refuse) {
    sys::Lock(mutex);
    refusing = refuse;
    sys::Unlock(mutex);
}

// Answers -1 for an unknown pointer, since 0 is a valid size.
long CountingMemoryManager::BlockSize(const void* memory) {
    long size = -1;
    sys::Lock(mutex);
    for (Block* block = blocks; block; block = block->next) {
        if (static_cast<const void*>(block + 1) == memory) {
            size = static_cast<long>(block->bytes);
            break;
        }
    }
    sys::Unlock(mutex);
    return size;
}

void CountingMemoryManager::Release(const void* memory) {
    sys::Lock(mutex);
    if (Unlink(memory)) {
        ++counts.freedByHost;
    }
    sys::Unlock(mutex);
}

// Copied under the lock, so the figures agree: live equals granted minus both freed counts.
CountingMemoryManager::Counts CountingMemoryManager::Snapshot() {
    sys::Lock(mutex);
    Counts copy = counts;
    sys::Unlock(mutex);
    return copy;
}

}  // namespace mkhost
