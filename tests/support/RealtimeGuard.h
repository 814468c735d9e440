#pragma once

#include <cstddef>

/** Counts heap allocations, frees and mutex locks made by the calling thread while a
    RealtimeGuard::Scope is alive on it. The test binary interposes malloc, free, operator new and
    delete and pthread_mutex_lock, so anything the code under test does is seen, JUCE's included.
*/
namespace RealtimeGuard
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }

    Counts& operator+= (const Counts& other) noexcept
    {
        allocations += other.allocations;
        frees += other.frees;
        locks += other.locks;
        return *this;
    }
};

class Scope
{
public:
    Scope() noexcept;
    ~Scope();
    Counts counts() const noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace RealtimeGuard
