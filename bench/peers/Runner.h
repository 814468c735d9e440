#pragma once

#include <memory>
#include <string>
#include <vector>

/** A plug-in of some format, loaded by the smallest host that runs it: what the peer benchmark
    times is the plug-in's own work and its format's boundary, and as little host as possible. */
class Runner
{
public:
    virtual ~Runner() = default;

    /** How the table names it. */
    virtual std::string name() const = 0;

    /** Processes one block of stereo audio from in into out (separate buffers). */
    virtual void process (const float* const* in, float* const* out, int frames) = 0;

    /** From now on, a parameter moves as a host's automation moves it: a new value every block
        (and, where the format carries values inside a block, every `framesPerChange` frames).
        False when this runner cannot. */
    virtual bool automate (int framesPerChange)
    {
        (void) framesPerChange;
        return false;
    }

    /** The state the plug-in gives a host saving its project, as the format carries it; empty when
        this runner cannot ask. */
    virtual std::vector<char> savedState() { return {}; }

    /** Hands the plug-in a state as a host loading a project or a preset does; false when it
        refuses it or this runner cannot. */
    virtual bool loadState (const std::vector<char>& state)
    {
        (void) state;
        return false;
    }

    /** The plug-in's class id as its format writes it in preset files; empty when it has none. */
    virtual std::string classId() const { return {}; }
};

constexpr double benchRate = 48000.0;
constexpr int largestBlock = 512;

/** Vornik's LV2 or a peer's, through lilv; null (and `why` says why) when it cannot run. */
std::unique_ptr<Runner> makeLv2Runner (const std::string& uri, std::string& why);

/** The CLAP module at `path`, its plug-in `id`. */
std::unique_ptr<Runner> makeClapRunner (const std::string& path, const std::string& id, std::string& why);

/** The VST3 bundle at `path`. */
std::unique_ptr<Runner> makeVst3Runner (const std::string& path, std::string& why);
