/*
 * Bytes pass from a caller or a JUCE writer through CheckedFile's 64 KiB buffer into a temporary
 * file, which commit renames over the destination. CheckedFile shares an Outcome with
 * ReplacingFile, so errors met in its destructor, which can return nothing, are still there for
 * commit to read. The order is fixed: write, destroy the CheckedFile, check the Outcome and the
 * size on disk, rename. A ReplacingFile destroyed before that rename deletes its temporary file.
 */
#include "ReplacingFile.h"

#include "SignalCleanup.h"
#include "ToolOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using ToolOptions::FileError;

constexpr size_t bufferSize = 1 << 16;

std::string errorText (int error)
{
    return std::strerror (error);
}

/** A CheckedFile as JUCE's output stream, for JUCE's own writers (PNG, text). */
class CheckedStream final : public juce::OutputStream
{
public:
    explicit CheckedStream (std::unique_ptr<CheckedFile> f)
        : file (std::move (f))
    {}

    // The result is dropped because JUCE's flush returns nothing; a failure still stays in the
    // Outcome.
    void flush() override { file->flush(); }
    bool setPosition (juce::int64 newPosition) override { return file->seek (newPosition); }
    juce::int64 getPosition() override { return file->position(); }
    bool write (const void* data, size_t numBytes) override { return file->write (data, numBytes); }

private:
    std::unique_ptr<CheckedFile> file;
};

// removeLeftovers searches by this prefix too, so both must share one form: for out.wav and
// process 123 it is ".out.wav.partial-123-". The last dash keeps process 12 from matching the
// files of process 123.
std::string temporaryPrefix (const juce::File& destination, pid_t pid)
{
    return "." + destination.getFileName().toStdString() + ".partial-" + std::to_string (pid) + "-";
}

/** A name beside `destination` that no file has yet, and its descriptor, open for writing. */
int createTemporary (const juce::File& destination, juce::File& temp)
{
    // Each thread draws its own names: several files may be written at once.
    thread_local std::mt19937_64 names { std::random_device {}() };
    const auto prefix = temporaryPrefix (destination, ::getpid());
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        temp = destination.getSiblingFile (prefix + juce::String::toHexString ((juce::int64) names()).toStdString());
        // O_EXCL makes the open fail when the name is taken; O_RDWR because CheckedFile::read uses
        // the same descriptor.
        const auto fd = ::open (temp.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw FileError ("cannot write to " + destination.getParentDirectory().getFullPathName().toStdString()
                             + ": " + errorText (errno));
    }
    throw FileError ("cannot find a free temporary name beside " + destination.getFullPathName().toStdString());
}
} // namespace

//==============================================================================
CheckedFile::CheckedFile (int descriptor, std::shared_ptr<Outcome> sharedOutcome)
    : fd (descriptor),
      outcome (std::move (sharedOutcome)),
      buffer (std::make_unique<char[]> (bufferSize))
{}

// Buffered bytes must reach the descriptor before the sync, and some write errors show only at
// fsync or close. closed is set even after a failure: it tells that the file was closed here,
// firstError whether all went well.
CheckedFile::~CheckedFile()
{
    flush();
    if (::fsync (fd) != 0)
        fail ("cannot sync", errno);
    if (::close (fd) != 0)
        fail ("cannot close", errno);
    outcome->closed = true;
}

bool CheckedFile::fail (const char* what, int error)
{
    if (outcome->firstError.empty())
        outcome->firstError = std::string (what) + ": " + errorText (error);
    return false;
}

bool CheckedFile::flush()
{
    const auto size = buffered;
    // Emptied before the write: writeThrough counts the bytes in written, so position() stays
    // right, and after a failure the destructor does not send them again.
    buffered = 0;
    return size == 0 || writeThrough (buffer.get(), size);
}

bool CheckedFile::seek (juce::int64 newPosition)
{
    // Buffered bytes belong at the old position, so they go out before the descriptor moves.
    if (! flush())
        return false;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) == (off_t) -1)
        return fail ("cannot seek", errno);
    written = newPosition;
    return true;
}

bool CheckedFile::write (const void* data, size_t numBytes)
{
    if (! outcome->firstError.empty())
        return false;
    // With 65000 bytes buffered, 1000 more would pass 65536: the buffer is flushed and the 1000
    // start it anew. A block of 65536 or more finds the buffer empty after this check and goes
    // straight to the descriptor, so the order of the bytes holds.
    if (buffered + numBytes > bufferSize && ! flush())
        return false;
    if (numBytes >= bufferSize)
        return writeThrough (data, numBytes);

    std::memcpy (buffer.get() + buffered, data, numBytes);
    buffered += numBytes;
    return true;
}

juce::int64 CheckedFile::read (void* data, juce::int64 numBytes)
{
    if (! flush())
        return -1;
    juce::int64 done = 0;
    while (done < numBytes)
    {
        const auto result = ::read (fd, static_cast<char*> (data) + done, (size_t) (numBytes - done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
        {
            fail ("cannot read back", errno);
            return -1;
        }
        if (result == 0)
            break;
        done += result;
        // Reading moves the descriptor as well, so written must follow; extent stays, as nothing
        // was added.
        written += result;
    }
    return done;
}

juce::int64 CheckedFile::length() const noexcept
{
    // After 1000 bytes and a seek to 0 to rewrite a 44-byte header, the position is 44 but the
    // length still 1000.
    return std::max (outcome->extent, position());
}

bool CheckedFile::writeThrough (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < numBytes;)
    {
        const auto result = ::write (fd, bytes + done, numBytes - done);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return fail ("cannot write", errno);
        // A write that takes nothing sets no errno and could repeat forever, so it counts as a
        // full disk.
        if (result == 0)
            return fail ("cannot write", ENOSPC);
        done += (size_t) result;
        written += result;
        outcome->extent = std::max (outcome->extent, written);
    }
    return true;
}

//==============================================================================
ReplacingFile::ReplacingFile (const juce::File& destination)
    : target (destination),
      outcome (std::make_shared<CheckedFile::Outcome>())
{
    SignalCleanup::install();
    const auto fd = createTemporary (target, temp);
    cleanupTicket = SignalCleanup::addFile (temp.getFullPathName().toStdString());
    checked = std::make_unique<CheckedFile> (fd, outcome);
}

ReplacingFile::~ReplacingFile()
{
    checked.reset();
    if (! committed)
        ::unlink (temp.getFullPathName().toRawUTF8());
    // Forgotten only after the unlink, so a signal in between still finds the path registered.
    SignalCleanup::forgetFile (cleanupTicket);
}

CheckedFile& ReplacingFile::file()
{
    jassert (checked != nullptr);
    return *checked;
}

std::unique_ptr<juce::OutputStream> ReplacingFile::takeStream()
{
    return std::make_unique<CheckedStream> (std::move (checked));
}

void ReplacingFile::commit()
{
    checked.reset();
    const auto where = target.getFullPathName().toStdString();
    // Still false while a stream from takeStream is alive: its buffer may hold bytes not yet
    // written.
    if (! outcome->closed)
        throw FileError ("writing " + where + " did not finish");
    if (! outcome->firstError.empty())
        throw FileError ("writing " + where + " failed (" + outcome->firstError + "); nothing was replaced");

    // The size on disk is what was written: nothing lost between the writes and the close.
    struct stat info = {};
    if (::stat (temp.getFullPathName().toRawUTF8(), &info) != 0 || (juce::int64) info.st_size != outcome->extent
        || outcome->extent == 0)
        throw FileError ("writing " + where + " failed: the file is not the size written; nothing was replaced");

    // rename replaces an existing destination in one step: there is no moment without it.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        throw FileError ("cannot move the finished file into place at " + where + ": " + errorText (errno));
    committed = true;
    SignalCleanup::forgetFile (cleanupTicket);
    // The freed slot may soon belong to another file; with -1 the destructor's forgetFile leaves
    // it alone.
    cleanupTicket = -1;
}

void ReplacingFile::removeLeftovers (const juce::File& destination, pid_t pid)
{
    const auto prefix = juce::String (temporaryPrefix (destination, pid));
    for (const auto& entry :
         juce::RangedDirectoryIterator (destination.getParentDirectory(), false, prefix + "*", juce::File::findFiles))
        entry.getFile().deleteFile();
}
