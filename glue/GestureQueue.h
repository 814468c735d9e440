#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

/** The editor's gestures and values on their way to a host that takes them on its audio thread
    (in its process or flush call), however long it takes to come for them.

    Nothing is ever dropped that the host needs: each parameter keeps its latest value and how
    many gestures began and ended, so a host that comes late gets, per parameter, a begin if a
    gesture began, the last value, and an end if every gesture has ended; what it would have
    seen in between is coalesced. A host that refuses an event (its list is full) gets it again
    next time, in order.

    Producers (the editor's thread, any thread but the one that drains) take a lock among
    themselves; the thread that drains never locks or allocates.
*/
class GestureQueue
{
public:
    static constexpr int maximumParameters = 8;

    enum class Kind
    {
        begin,
        value,
        end
    };

    /** Parameters are numbered 0 to count - 1 (at most maximumParameters). */
    explicit GestureQueue (int count) noexcept;

    void beginGesture (int parameter) noexcept;
    void setValue (int parameter, float plainValue) noexcept;
    void endGesture (int parameter) noexcept;

    /** Hands the host what is due, parameter by parameter: `send (kind, parameter, value)`
        answers whether the host took it; the first refusal ends the call, and the refused event
        comes again next time. Never locks or allocates. */
    template <typename Send> void drain (Send&& send) noexcept
    {
        // A load first: the host calls this on every block, and there is rarely anything due.
        if (! due.load (std::memory_order_relaxed) || ! due.exchange (false, std::memory_order_acquire))
            return;

        for (int parameter = 0; parameter < count; ++parameter)
        {
            if (! drainOne (parameter, send))
            {
                due.store (true, std::memory_order_release); // the rest waits for the next call
                return;
            }
        }
    }

private:
    // One word per parameter, so the host's thread reads a consistent picture without a lock:
    // the value (float bits), a count of value changes, and counts of begun and ended gestures.
    // The counts wrap; only whether they moved since the last drain, and the sign of the
    // difference of the gesture counts, matter.
    struct Word
    {
        float value;
        std::uint16_t valueCount;
        std::uint8_t begun, ended;

        static Word unpack (std::uint64_t) noexcept;
        std::uint64_t pack() const noexcept;
        bool inGesture() const noexcept { return (std::int8_t) (std::uint8_t) (begun - ended) > 0; }
    };

    // What the host has been given, known only to the thread that drains.
    struct Delivered
    {
        std::uint16_t valueCount = 0;
        std::uint8_t begun = 0, ended = 0;
        bool inGesture = false;
    };

    template <typename Change> void update (int parameter, Change&& change) noexcept
    {
        if (parameter < 0 || parameter >= count)
            return;
        {
            const std::scoped_lock lock (producers);
            auto word = Word::unpack (words[(std::size_t) parameter].load (std::memory_order_relaxed));
            change (word);
            words[(std::size_t) parameter].store (word.pack(), std::memory_order_release);
        }
        due.store (true, std::memory_order_release);
    }

    template <typename Send> bool drainOne (int parameter, Send& send) noexcept
    {
        const auto now = Word::unpack (words[(std::size_t) parameter].load (std::memory_order_acquire));
        auto& host = delivered[(std::size_t) parameter];

        if (now.begun != host.begun && ! host.inGesture)
        {
            if (! send (Kind::begin, parameter, now.value))
                return false;
            host.inGesture = true;
        }
        host.begun = now.begun;

        if (now.valueCount != host.valueCount)
        {
            if (! send (Kind::value, parameter, now.value))
                return false;
            host.valueCount = now.valueCount;
        }

        if (host.inGesture && ! now.inGesture())
        {
            if (! send (Kind::end, parameter, now.value))
                return false;
            host.inGesture = false;
        }
        host.ended = now.ended;
        return true;
    }

    const int count;
    std::array<std::atomic<std::uint64_t>, maximumParameters> words {};
    std::array<Delivered, maximumParameters> delivered {};
    std::atomic<bool> due { false };
    std::mutex producers;
};
