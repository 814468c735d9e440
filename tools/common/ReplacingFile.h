#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** A file written under a temporary name beside its destination and moved over the destination
    in one step (a rename) once every byte is on the disk, so the destination is at every moment
    either as it was or complete: a full disk, a quota or a size limit never leaves a short file,
    nor a file that claims more audio than it holds.

    Every write is checked: a short write, a failed seek, a failed sync or close all count, and
    commit reports the first of them. Until commit succeeds, nothing but the temporary file was
    touched, and the destructor removes it.
*/
class ReplacingFile
{
public:
    /** Creates the temporary file (never one that exists); throws ToolOptions::FileError. */
    explicit ReplacingFile (const juce::File& destination);
    ~ReplacingFile();

    /** The stream to write. It may be handed to a writer that owns it (an audio format writer
        does); it must be gone, or still ours, by commit. */
    std::unique_ptr<juce::OutputStream> takeStream();

    /** Writes everything still buffered, syncs and closes the file, checks that every byte made
        it, and renames it over the destination; throws ToolOptions::FileError otherwise. */
    void commit();

    const juce::File& destination() const noexcept { return target; }

    /** What happened to the bytes; shared with the stream, which may outlive its handing over. */
    struct Outcome
    {
        std::string firstError; // empty while every call succeeded
        juce::int64 extent = 0; // bytes from the start to the furthest one written
        bool closed = false;
    };

private:
    juce::File target, temp;
    std::shared_ptr<Outcome> outcome;
    std::unique_ptr<juce::OutputStream> stream;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFile)
};
