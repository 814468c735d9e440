/*
 * Counts the heap and mutex calls that a thread makes while a Scope is alive on it. The C
 * functions and C++ operators defined here stand in for the library's: they add to a thread-local
 * count if the thread is being watched, then hand the call on. A Scope clears the counts and
 * starts the watch, and its end stops it. Other threads are not counted, as both variables are per
 * thread.
 */
#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

// These reach glibc's allocator directly; calling malloc from the malloc below would recurse
// without end.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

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

using LockFunction = int (*) (pthread_mutex_t*);

LockFunction realLock (const char* name) noexcept
{
    // RTLD_NEXT skips the definition in this file, which would otherwise call itself.
    return reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace RealtimeGuard
{
Scope::Scope() noexcept
{
    // Scopes do not nest: an inner one clears the outer one's counts, and its end stops the watch
    // for both.
    threadCounts = {};
    watching = true;
}

Scope::~Scope() { watching = false; }

Counts Scope::counts() const noexcept { return threadCounts; }
} // namespace RealtimeGuard

// Interposed C allocation and locking entry points.
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static const auto real = realLock ("pthread_mutex_lock");
    if (watching)
        ++threadCounts.locks;
    return real (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto real = realLock ("pthread_mutex_trylock");
    if (watching)
        ++threadCounts.locks;
    return real (mutex);
}
}

// operator new and delete go through malloc and free above in libstdc++, but replace them too so
// the count does not depend on how the standard library was built.
void* operator new (std::size_t size)
{
    noteAllocation();
    // operator new must not return null for size 0, so one byte is asked for. Going past malloc
    // keeps one new from counting twice.
    if (auto* p = __libc_malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }

void operator delete (void* p) noexcept
{
    noteFree (p);
    __libc_free (p);
}

void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }
