/*
 * Replaces every global operator new and delete in the test binary with versions built on malloc,
 * posix_memalign and free, and counts allocations made while start is in effect. The flag and the
 * count are thread_local, so start and stop must run on the thread being measured, and allocations
 * on other threads are never counted. An allocation failure aborts, even through the nothrow
 * forms.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Every global allocation in this test binary passes through here, so a test can prove that a
// stretch of audio-thread code allocates nothing. Only the counting thread's calls are counted.
namespace
{
thread_local bool counting = false;
thread_local long long count = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++count;
    // A zero-byte request still asks for one byte, so a returned pointer is distinct and non-null.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    std::abort();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++count;
    void* p = nullptr;
    // posix_memalign rejects alignments below sizeof(void*), so smaller ones, such as 4 on a
    // 64-bit build, are raised to it.
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    if (posix_memalign (&p, a, size == 0 ? 1 : size) != 0)
        std::abort();
    return p;
}
} // namespace

namespace allocationcounter
{
void start()
{
    // The count is reset before counting is enabled, so a previous measurement does not carry
    // over.
    count = 0;
    counting = true;
}

long long stop()
{
    counting = false;
    return count;
}
} // namespace allocationcounter

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }
// Both allocation paths hand out memory that free releases, so every delete form, sized or
// aligned, just calls free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
