#include "ReplacingFile.h"

#include "ToolOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using ToolOptions::FileError;

std::string errorText (int error)
{
    return std::strerror (error);
}

/** An output stream over a file descriptor that keeps the first failure instead of losing it:
    JUCE's file stream drops the result of a short write and of the close. Buffered, because
    audio writers write headers a few bytes at a time. */
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (int descriptor, std::shared_ptr<ReplacingFile::Outcome> sharedOutcome)
        : fd (descriptor), outcome (std::move (sharedOutcome))
    {
    }

    ~CheckedFileStream() override
    {
        flushBuffer();
        if (::fsync (fd) != 0)
            fail ("cannot sync", errno);
        if (::close (fd) != 0)
            fail ("cannot close", errno);
        outcome->closed = true;
    }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! flushBuffer())
            return false;
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) == (off_t) -1)
            return fail ("cannot seek", errno);
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position + (juce::int64) buffered; }

    bool write (const void* data, size_t numBytes) override
    {
        if (! outcome->firstError.empty())
            return false;
        if (buffered + numBytes > buffer.size() && ! flushBuffer())
            return false;
        if (numBytes >= buffer.size())
            return writeThrough (data, numBytes);

        std::memcpy (buffer.data() + buffered, data, numBytes);
        buffered += numBytes;
        return true;
    }

private:
    bool fail (const char* what, int error)
    {
        if (outcome->firstError.empty())
            outcome->firstError = std::string (what) + ": " + errorText (error);
        return false;
    }

    bool flushBuffer()
    {
        const auto size = buffered;
        buffered = 0;
        return size == 0 || writeThrough (buffer.data(), size);
    }

    bool writeThrough (const void* data, size_t numBytes)
    {
        const auto* bytes = static_cast<const char*> (data);
        for (size_t done = 0; done < numBytes;)
        {
            const auto result = ::write (fd, bytes + done, numBytes - done);
            if (result < 0 && errno == EINTR)
                continue;
            if (result < 0)
                return fail ("cannot write", errno);
            if (result == 0)
                return fail ("cannot write", ENOSPC);
            done += (size_t) result;
            position += result;
            outcome->extent = std::max (outcome->extent, position);
        }
        return true;
    }

    const int fd;
    std::shared_ptr<ReplacingFile::Outcome> outcome;
    std::vector<char> buffer = std::vector<char> (1 << 16);
    size_t buffered = 0;
    juce::int64 position = 0; // of the descriptor, before what is buffered
};

/** A name beside `destination` that no file has yet, and its descriptor, open for writing. */
int createTemporary (const juce::File& destination, juce::File& temp)
{
    // Each thread draws its own names: several files may be written at once.
    thread_local std::mt19937_64 names { std::random_device {}() };
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        temp = destination.getSiblingFile ("." + destination.getFileName() + ".partial-"
                                           + juce::String::toHexString ((juce::int64) names()));
        const auto fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw FileError ("cannot write to " + destination.getParentDirectory().getFullPathName().toStdString() + ": "
                             + errorText (errno));
    }
    throw FileError ("cannot find a free temporary name beside " + destination.getFullPathName().toStdString());
}
} // namespace

ReplacingFile::ReplacingFile (const juce::File& destination)
    : target (destination),
      outcome (std::make_shared<Outcome>())
{
    const auto fd = createTemporary (target, temp);
    stream = std::make_unique<CheckedFileStream> (fd, outcome);
}

ReplacingFile::~ReplacingFile()
{
    stream.reset();
    if (! committed)
        ::unlink (temp.getFullPathName().toRawUTF8());
}

std::unique_ptr<juce::OutputStream> ReplacingFile::takeStream()
{
    return std::move (stream);
}

void ReplacingFile::commit()
{
    stream.reset();
    const auto where = target.getFullPathName().toStdString();
    if (! outcome->closed)
        throw FileError ("writing " + where + " did not finish");
    if (! outcome->firstError.empty())
        throw FileError ("writing " + where + " failed (" + outcome->firstError + "); nothing was replaced");

    // The size on disk is what was written: nothing lost between the writes and the close.
    struct stat info {};
    if (::stat (temp.getFullPathName().toRawUTF8(), &info) != 0 || (juce::int64) info.st_size != outcome->extent
        || outcome->extent == 0)
        throw FileError ("writing " + where + " failed: the file is not the size written; nothing was replaced");

    // rename replaces an existing destination in one step: there is no moment without it.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        throw FileError ("cannot move the finished file into place at " + where + ": " + errorText (errno));
    committed = true;
}
