#pragma once

#include <string>
#include <sys/types.h>

/** What a tool leaves behind when a signal ends it: nothing.

    Temporary files and child processes are registered here while they exist. SIGINT, SIGTERM and
    SIGHUP then stop the children (each cleans up after itself), remove the files and end the
    process with 128 + the signal's number, as shells report it; a crash (SIGSEGV, SIGBUS, SIGFPE,
    SIGILL, SIGABRT) removes the files and then takes its default course, so whoever waits for the
    process still sees the crash.

    Registration takes no lock and allocates nothing, so the handlers can read it. */
namespace SignalCleanup
{
/** Installs the handlers (once; later calls do nothing). */
void install();

/** A file to remove if a signal ends the process; returns a ticket for forget (-1 when the table
    is full, in which case the file is not covered). */
int addFile (const std::string& path) noexcept;
void forgetFile (int ticket) noexcept;

/** A child process to stop, and wait for, if a signal ends this one. */
void addChild (pid_t) noexcept;
void forgetChild (pid_t) noexcept;
} // namespace SignalCleanup
