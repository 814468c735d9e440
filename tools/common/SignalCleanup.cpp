#include "SignalCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Fixed tables: a handler may read them at any moment, so they are never resized, and a slot
// is published (state ready) only once its path is whole.
enum SlotState : int
{
    freeSlot,
    filling,
    ready
};

struct FileSlot
{
    std::atomic<int> state { freeSlot };
    char path[4096] {};
};

std::array<FileSlot, 64> files;
std::array<std::atomic<pid_t>, 256> children {};
std::atomic<bool> installed { false };
volatile std::sig_atomic_t ending = 0;

void removeFiles() noexcept
{
    for (auto& slot : files)
        if (slot.state.load() == ready)
            ::unlink (slot.path);
}

/** SIGTERM to every child, then up to two seconds for them to clean up and end; SIGKILL to any
    still running. Only async-signal-safe calls. */
void stopChildren() noexcept
{
    for (auto& child : children)
        if (const auto pid = child.load(); pid > 0)
            ::kill (pid, SIGTERM);

    constexpr int pollsPerSecond = 100;
    for (int poll = 0; poll < 2 * pollsPerSecond; ++poll)
    {
        auto running = false;
        for (auto& child : children)
            if (const auto pid = child.load(); pid > 0)
            {
                if (::waitpid (pid, nullptr, WNOHANG) == 0)
                    running = true;
                else
                    child.store (0);
            }
        if (! running)
            return;
        const timespec pause { 0, 1000000000L / pollsPerSecond };
        ::nanosleep (&pause, nullptr);
    }
    for (auto& child : children)
        if (const auto pid = child.load(); pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
}

void onStop (int signal)
{
    if (ending != 0)
        return;
    ending = 1;
    stopChildren();
    removeFiles();
    ::_exit (128 + signal);
}

// Installed with SA_RESETHAND, and the signal raised again (it waits until the handler
// returns): the process still ends as the crash it was, for whoever waits for it.
void onCrash (int signal)
{
    removeFiles();
    ::raise (signal);
}
} // namespace

namespace SignalCleanup
{
void install()
{
    if (installed.exchange (true))
        return;

    struct sigaction stop
    {
    };
    stop.sa_handler = onStop;
    sigfillset (&stop.sa_mask);
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (signal, &stop, nullptr);

    struct sigaction crash
    {
    };
    crash.sa_handler = onCrash;
    crash.sa_flags = SA_RESETHAND;
    sigemptyset (&crash.sa_mask);
    for (const auto signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
    {
        // A sanitizer's own handler reports the crash: keep it.
        struct sigaction current
        {
        };
        if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::sigaction (signal, &crash, nullptr);
    }

    // A write to a reader that has gone is an error to report, not a reason to die.
    std::signal (SIGPIPE, SIG_IGN);
}

int addFile (const std::string& path) noexcept
{
    if (path.size() >= sizeof (FileSlot::path))
        return -1;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        auto expected = (int) freeSlot;
        if (files[i].state.compare_exchange_strong (expected, filling))
        {
            std::memcpy (files[i].path, path.c_str(), path.size() + 1);
            files[i].state.store (ready);
            return (int) i;
        }
    }
    return -1;
}

void forgetFile (int ticket) noexcept
{
    if (ticket >= 0 && ticket < (int) files.size())
        files[(std::size_t) ticket].state.store (freeSlot);
}

void addChild (pid_t pid) noexcept
{
    for (auto& child : children)
    {
        pid_t expected = 0;
        if (child.compare_exchange_strong (expected, pid))
            return;
    }
}

void forgetChild (pid_t pid) noexcept
{
    for (auto& child : children)
    {
        auto expected = pid;
        if (child.compare_exchange_strong (expected, 0))
            return;
    }
}
} // namespace SignalCleanup
