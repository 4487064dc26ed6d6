/*
 * Replaces the heap entry points of the binary with versions that first call noteAllocation and
 * then forward to the real allocator. The counter and its on/off flag are thread-local and shared
 * by all AllocationCounter instances on a thread, so a nested instance restarts the count and its
 * destruction stops counting for the outer one too. In a sanitizer build the hooks are compiled
 * out and isAvailable returns false, so a count there stays at zero.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#endif

namespace
{
thread_local bool counting = false;
thread_local size_t allocations = 0;

// Runs inside malloc itself, so it must not allocate: any allocation here would re-enter the hook.
inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

namespace qv::test
{

AllocationCounter::AllocationCounter() noexcept
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() noexcept
{
    counting = false;
}

size_t AllocationCounter::count() const noexcept
{
    return allocations;
}

#if QV_SANITIZED
bool AllocationCounter::isAvailable() noexcept
{
    return false;
}
#else
bool AllocationCounter::isAvailable() noexcept
{
    return true;
}
#endif

} // namespace qv::test

#if !QV_SANITIZED && !defined(_WIN32)
// glibc's own entry points, so the hooks below can forward without recursion.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counts one per call, whether the block moves, grows in place or shrinks.
extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}

// Goes straight to __libc_malloc, because the hooked malloc would count the same request a second
// time.
void* operator new (size_t size)
{
    noteAllocation();
    // malloc (0) may return null, which would be mistaken for exhaustion here, so an empty request
    // asks for one byte.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Not counted here, since the scalar form it calls already does that.
void* operator new[] (size_t size)
{
    return operator new (size);
}
void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    __libc_free (p);
}
#elif !QV_SANITIZED
// The Windows C runtime's malloc cannot be replaced from inside a program, so there only operator new
// and its arrays are counted.
void* operator new (size_t size)
{
    noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    return operator new (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    std::free (p);
}
#endif
