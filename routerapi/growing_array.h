// An array of plain values that grows by realloc: a large one moves by remapping, not by a copy
// beside the old one, so a 20 MiB listing never holds twice its size while it grows. Against
// std::vector (bench/method, 100,000 users, natively): the host's peak RSS 23.2 against 28.6 MiB
// (1.46 against 1.79 times the reply, past the 1.5 of docs/benchmarks.md; under Wine 40.8
// against 44.6 MiB), and a connection's first listing 193 against 212 ms to a file (54 against
// 75 ms to /dev/null).
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace mk {
namespace routerapi {

template <typename T>
class GrowingArray {
    static_assert(std::is_trivially_copyable<T>::value, "values moved by realloc");

public:
    GrowingArray() {}
    GrowingArray(const GrowingArray& other) { Append(other.items, other.count); }
    GrowingArray& operator=(const GrowingArray& other) {
        if (this != &other) {
            count = 0;
            Append(other.items, other.count);
        }
        return *this;
    }
    ~GrowingArray() { std::free(items); }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    size_t capacity() const { return room; }
    const T* data() const { return items; }
    T& operator[](size_t index) { return items[index]; }
    const T& operator[](size_t index) const { return items[index]; }
    T& back() { return items[count - 1]; }
    const T& back() const { return items[count - 1]; }
    void clear() { count = 0; }  // keeps the memory for what comes next
    void Free() {
        std::free(items);
        items = nullptr;
        count = room = 0;
    }
    void Shrink(size_t size) { count = size < count ? size : count; }  // keeps the first size values
    void Fit() {  // room for the values it holds (16 at least), the rest given back
        const size_t kept = count < 16 ? 16 : count;
        if (kept >= room) return;
        if (void* fitted = std::realloc(items, kept * sizeof(T))) {
            items = static_cast<T*>(fitted);
            room = kept;
        }
    }

    void push_back(const T& value) {
        if (count == room) Reserve(count + 1);
        items[count++] = value;
    }
    void Append(const T* values, size_t length) {
        if (length > room - count) Reserve(count + length);
        if (length != 0) std::memcpy(items + count, values, length * sizeof(T));
        count += length;
    }

private:
    void Reserve(size_t wanted) {
        size_t next = room < 16 ? 16 : room * 2;
        if (next < wanted) next = wanted;
        void* moved = std::realloc(items, next * sizeof(T));
        if (!moved) throw std::bad_alloc();
        items = static_cast<T*>(moved);
        room = next;
    }

    T* items = nullptr;
    size_t count = 0;
    size_t room = 0;
};

}  // namespace routerapi
}  // namespace mk
