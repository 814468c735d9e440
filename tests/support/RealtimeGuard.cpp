#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local RealtimeGuard::Counts threadCounts;

void noteAllocation() noexcept
{
    if (watching)
        ++threadCounts.allocations;
}

void noteFree (void* p) noexcept
{
    if (watching && p != nullptr)
        ++threadCounts.frees;
}

// The C library's own functions, found behind ours with dlsym. Looking them up may itself
// allocate (dlsym reports errors in allocated memory): while it does, a small static arena serves,
// and its blocks are never handed to the real free.
struct RealFunctions
{
    void* (*malloc) (std::size_t);
    void* (*calloc) (std::size_t, std::size_t);
    void* (*realloc) (void*, std::size_t);
    void (*free) (void*);
    int (*posixMemalign) (void**, std::size_t, std::size_t);
    int (*lock) (pthread_mutex_t*);
    int (*tryLock) (pthread_mutex_t*);
};

alignas (std::max_align_t) unsigned char arena[16384];
std::size_t arenaUsed = 0;
bool resolving = false;

void* fromArena (std::size_t size) noexcept
{
    const auto aligned = (size + alignof (std::max_align_t) - 1) & ~(alignof (std::max_align_t) - 1);
    if (arenaUsed + aligned > sizeof (arena))
        return nullptr;
    auto* p = arena + arenaUsed;
    arenaUsed += aligned;
    return p;
}

bool isFromArena (const void* p) noexcept
{
    return p >= static_cast<const void*> (arena) && p < static_cast<const void*> (arena + sizeof (arena));
}

template <typename Function> Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

const RealFunctions* real() noexcept
{
    static RealFunctions functions {};
    static bool resolved = false;
    if (! resolved)
    {
        resolving = true;
        functions = { next<decltype (functions.malloc)> ("malloc"),
                      next<decltype (functions.calloc)> ("calloc"),
                      next<decltype (functions.realloc)> ("realloc"),
                      next<decltype (functions.free)> ("free"),
                      next<decltype (functions.posixMemalign)> ("posix_memalign"),
                      next<decltype (functions.lock)> ("pthread_mutex_lock"),
                      next<decltype (functions.tryLock)> ("pthread_mutex_trylock") };
        resolving = false;
        resolved = true;
    }
    return &functions;
}
} // namespace

namespace RealtimeGuard
{
Scope::Scope() noexcept
{
    threadCounts = {};
    watching = true;
}

Scope::~Scope()
{
    watching = false;
}

Counts Scope::counts() const noexcept
{
    return threadCounts;
}
} // namespace RealtimeGuard

// Interposed C allocation and locking entry points.
extern "C" {
void* malloc (std::size_t size)
{
    if (resolving)
        return fromArena (size);
    noteAllocation();
    return real()->malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    if (resolving)
        return fromArena (n * size); // the arena is static storage: already zero
    noteAllocation();
    return real()->calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    if (isFromArena (p))
    {
        // Rare: a block dlsym allocated grows. Move it to the real heap; the arena keeps its copy.
        auto* moved = real()->malloc (size);
        if (moved != nullptr)
            std::memcpy (moved, p,
                         std::min (size, (std::size_t) (arena + sizeof (arena) - static_cast<unsigned char*> (p))));
        return moved;
    }
    return real()->realloc (p, size);
}

void free (void* p)
{
    if (p == nullptr || isFromArena (p))
        return;
    noteFree (p);
    real()->free (p);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return real()->posixMemalign (result, alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    void* p = nullptr;
    return posix_memalign (&p, std::max (alignment, sizeof (void*)), size) == 0 ? p : nullptr;
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (watching)
        ++threadCounts.locks;
    return real()->lock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (watching)
        ++threadCounts.locks;
    return real()->tryLock (mutex);
}
}

// operator new and delete go through malloc and free above in libstdc++, but replace them too so
// the count does not depend on how the standard library was built.
void* operator new (std::size_t size)
{
    if (auto* p = malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    free (p);
}
void operator delete[] (void* p) noexcept
{
    operator delete (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    operator delete (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    operator delete (p);
}
