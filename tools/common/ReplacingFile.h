#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/types.h>

/** A file descriptor whose every write, seek and close is checked and whose first failure is
    kept, not lost: JUCE's file stream drops the result of a short write and of the close.
    Buffered, because audio writers write headers a few bytes at a time. */
class CheckedFile
{
public:
    /** What happened to the bytes; shared with whoever commits the file. */
    struct Outcome
    {
        std::string firstError; // empty while every call succeeded
        juce::int64 extent = 0; // bytes from the start to the furthest one written
        bool closed = false;
    };

    CheckedFile (int descriptor, std::shared_ptr<Outcome>);

    /** Writes what is buffered, syncs and closes the descriptor. */
    ~CheckedFile();

    bool write (const void* data, size_t numBytes);
    bool seek (juce::int64 position);
    juce::int64 position() const noexcept { return written + (juce::int64) buffered; }

    /** Reads back what was written (some writers rewrite their headers); -1 on failure. */
    juce::int64 read (void* data, juce::int64 numBytes);

    /** The file's length so far, buffered bytes included. */
    juce::int64 length() const noexcept;

    bool flush();

private:
    bool fail (const char* what, int error);
    bool writeThrough (const void* data, size_t numBytes);

    const int fd;
    std::shared_ptr<Outcome> outcome;
    std::unique_ptr<char[]> buffer;
    size_t buffered = 0;
    juce::int64 written = 0; // the descriptor's position, before what is buffered

    JUCE_DECLARE_NON_COPYABLE (CheckedFile)
};

/** A file written under a temporary name beside its destination and moved over the destination
    in one step (a rename) once every byte is on the disk, so the destination is at every moment
    either as it was or complete: a full disk, a quota or a size limit never leaves a short file,
    nor a file that claims more audio than it holds.

    Every write is checked (CheckedFile), and commit reports the first failure. Until commit
    succeeds, nothing but the temporary file was touched; the destructor removes it, and so does
    a signal that ends the process (SignalCleanup). The temporary name carries the process's id,
    so whoever stops a process that could not clean up can find what it left (removeLeftovers).
*/
class ReplacingFile
{
public:
    /** Creates the temporary file (never one that exists); throws ToolOptions::FileError. */
    explicit ReplacingFile (const juce::File& destination);
    ~ReplacingFile();

    /** The file, to write through; valid until takeStream or commit. */
    CheckedFile& file();

    /** The file as a stream, for JUCE's writers (which may own it); it must be gone, or still
        ours, by commit. */
    std::unique_ptr<juce::OutputStream> takeStream();

    /** Writes everything still buffered, syncs and closes the file, checks that every byte made
        it, and renames it over the destination; throws ToolOptions::FileError otherwise. */
    void commit();

    const juce::File& destination() const noexcept { return target; }

    /** Removes the temporary files that process `pid` made for `destination` and left behind
        (it was killed before it could remove them). */
    static void removeLeftovers (const juce::File& destination, pid_t pid);

private:
    juce::File target, temp;
    std::shared_ptr<CheckedFile::Outcome> outcome;
    std::unique_ptr<CheckedFile> checked;
    int cleanupTicket = -1;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFile)
};
