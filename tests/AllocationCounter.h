#pragma once

#include <cstddef>

namespace qv::test
{

/** Counts heap allocations made by the current thread while an instance is alive.
    Every operator new and every malloc/calloc/realloc of the test binary is routed through a counting
    hook (on Windows operator new only); a sanitizer build brings its own allocator, so the hooks (and
    isAvailable) are off there. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    size_t count() const noexcept;

    static bool isAvailable() noexcept;
};

} // namespace qv::test
