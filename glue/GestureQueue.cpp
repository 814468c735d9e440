/*
 * Packs a parameter's value and its counters into one 64-bit word and back, and turns each
 * producer call into a change of that word through update. The draining side compares the counters
 * with those it last delivered.
 */
#include "GestureQueue.h"

#include <algorithm>
#include <cstring>

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the host's thread reads without a lock");

GestureQueue::Word GestureQueue::Word::unpack (std::uint64_t packed) noexcept
{
    Word word {};
    const auto bits = (std::uint32_t) packed;
    std::memcpy (&word.value, &bits, sizeof (word.value));
    word.valueCount = (std::uint16_t) (packed >> 32);
    word.begun = (std::uint8_t) (packed >> 48);
    word.ended = (std::uint8_t) (packed >> 56);
    return word;
}

std::uint64_t GestureQueue::Word::pack() const noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // From the low end: 32 value bits, 16 of valueCount, 8 each of begun and ended. Counts of 3, 2
    // and 1 give 0x01020003 as the upper half.
    return (std::uint64_t) bits | ((std::uint64_t) valueCount << 32) | ((std::uint64_t) begun << 48)
           | ((std::uint64_t) ended << 56);
}

GestureQueue::GestureQueue (int numParameters) noexcept
    : count (std::clamp (numParameters, 0, maximumParameters))
{}

void GestureQueue::beginGesture (int parameter) noexcept
{
    update (parameter, [] (Word& word) { ++word.begun; });
}

void GestureQueue::setValue (int parameter, float plainValue) noexcept
{
    update (parameter, [plainValue] (Word& word) {
        word.value = plainValue;
        // Counted even if the value is unchanged, so a repeated value is still sent.
        ++word.valueCount;
    });
}

void GestureQueue::endGesture (int parameter) noexcept
{
    update (parameter, [] (Word& word) { ++word.ended; });
}
