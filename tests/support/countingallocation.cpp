/*
 * Replaces the global operator new and delete forms with versions that go through malloc and free
 * and bump one shared atomic counter, which allocationCalls reads. A test reads the count before
 * and after a piece of code: any difference means that code allocated or released memory. A
 * zero-size request asks malloc for one byte, so it is not handed to malloc(0).
 */
#include "countingallocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// One total for allocations and releases together, so an allocation followed by its release adds
// two; it is atomic so calls from any thread are counted.
std::atomic<long> calls{0};

void* countedAllocation(std::size_t size) noexcept {
    // Counted before malloc runs, so a failed allocation still adds one.
    ++calls;
    return std::malloc(size == 0 ? 1 : size);
}
void countedRelease(void* p) noexcept {
    // Deleting a null pointer is not counted, because it releases nothing.
    if (p != nullptr) {
        ++calls;
        std::free(p);
    }
}

} // namespace

long testing_support::allocationCalls() noexcept {
    return calls.load();
}

// The throwing form turns a null from malloc into std::bad_alloc, while the nothrow forms below
// return the null to the caller.
void* operator new(std::size_t size) {
    if (void* p = countedAllocation(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    countedRelease(p);
}
void operator delete[](void* p) noexcept {
    countedRelease(p);
}
// The size passed to sized delete is ignored; free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedRelease(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedRelease(p);
}
