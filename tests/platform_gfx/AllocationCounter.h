// Counts heap allocations made through operator new while a scope is open. Include in exactly
// one source file of a test binary: it replaces the global allocation functions.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace alloc_count {
inline std::atomic<long> count{0};
inline std::atomic<bool> active{false};

struct Scope {                                       // counts from construction until Stop()
    Scope() { count = 0; active = true; }
    long Stop() { active = false; return count.load(); }
    ~Scope() { active = false; }
};
} // namespace alloc_count

void* operator new(std::size_t n)
{
    if (alloc_count::active) ++alloc_count::count;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (alloc_count::active) ++alloc_count::count;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
