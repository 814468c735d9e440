/*
 * Builds the plugin's parameter layout and gives the audio thread a checked copy of the values as
 * compressor settings. Writers set a bit per moved parameter, in one word for stores made
 * elsewhere and another for those marked on the audio thread; update collects both and rereads
 * just the parameters they name. A separate word per parameter records values set on the audio
 * thread that still await publishing, with a generation so that a newer value is not marked as
 * published by mistake.
 */
#include "Parameters.h"

#include "FiniteParameters.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace Parameters
{
namespace
{
static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread marks values without a lock");

std::unique_ptr<FloatParameter> makeFloat (const Float& p)
{
    return std::make_unique<FloatParameter> (juce::ParameterID { p.id, versionHint }, p.name,
                                             juce::NormalisableRange<float> (p.start, p.end, p.step, p.skew),
                                             p.defaultValue, p.label);
}

std::unique_ptr<ChoiceParameter> makeRatio()
{
    // An option's index is the parameter's value, so the names must keep the order of
    // ratioChoices.
    juce::StringArray names;
    for (const auto& choice : ratioChoices)
        names.add (choice.name);
    return std::make_unique<ChoiceParameter> (juce::ParameterID { ratio.id, versionHint }, ratio.name, names,
                                              ratio.defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    // This order becomes the parameters' index order, and markSetOnAudioThread shifts by that
    // index, so it has to match the creationOrder that changeBitOf searches.
    params.push_back (makeFloat (input));
    params.push_back (makeFloat (attack));
    params.push_back (makeFloat (release));
    params.push_back (makeRatio());
    params.push_back (makeFloat (output));
    // The layout moves the pointers out of the vector and owns the parameters from here.
    return { params.begin(), params.end() };
}

//==============================================================================
AudioThreadView::Guarded::Guarded (juce::AudioProcessorValueTreeState& tree, const char* parameterId, float low,
                                   float high)
    : id (parameterId),
      source (dynamic_cast<const FiniteParameter&> (*tree.getParameter (parameterId))),
      minimum (low),
      maximum (high),
      last (source.get())
{}

// A value that is not finite leaves the previous good one in force; a finite one is brought into
// the range given at construction.
float AudioThreadView::Guarded::read() noexcept
{
    const auto value = source.get();
    if (std::isfinite (value))
        last = juce::jlimit (minimum, maximum, value);
    return last;
}

// The ratio is not clamped: a value outside the mode table selects the first mode, as the table says.
constexpr auto unclamped = std::numeric_limits<float>::max();

// A parameter's bit in the change word: its place in creation order.
constexpr std::uint32_t changeBitOf (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < creationOrder.size(); ++i)
        if (id == creationOrder[i])
            return 1u << i;
    // An unknown identifier has no bit, so reporting its changes marks nothing.
    return 0;
}

// Keeps the shift by the number of parameters, below, within the 32 bits of the word.
static_assert (creationOrder.size() < 32);
// An identifier missing from creationOrder, or one sharing another's bit, would leave a gap in the
// mask. With five entries the bits must combine to 31.
static_assert ((changeBitOf (ratio.id) | changeBitOf (attack.id) | changeBitOf (release.id) | changeBitOf (input.id)
                | changeBitOf (output.id))
                   == (1u << creationOrder.size()) - 1u,
               "every parameter has a bit of its own");

AudioThreadView::AudioThreadView (juce::AudioProcessorValueTreeState& tree)
    : ratioValue (tree, ratio.id, -unclamped, unclamped),
      attackValue (tree, attack.id, attack.start, attack.end),
      releaseValue (tree, release.id, release.start, release.end),
      inputValue (tree, input.id, input.start, input.end),
      outputValue (tree, output.id, output.start, output.end),
      current { inputValue.last, attackValue.last, releaseValue.last, modeForRatio (ratioValue.last), outputValue.last }
{
    // Reporting starts before the first read, so a change arriving in between still leaves its bit
    // for the next update. The parameters keep a pointer to changes, which must stay valid for as
    // long as they may store values.
    for (auto* parameter : tree.processor.getParameters())
        if (auto* finite = dynamic_cast<FiniteParameter*> (parameter))
            finite->reportChangesTo (changes, changeBitOf (finite->getParameterID().toRawUTF8()));
    read();
}

bool AudioThreadView::update() noexcept
{
    // Two loads and one test in the usual block; the exchange only after a change on another
    // thread, which it takes whole: a value stored after it sets its bit again for the next block.
    const auto setHere = setOnAudioThread.load (std::memory_order_relaxed);
    const auto setElsewhere = changes.load (std::memory_order_relaxed);
    if ((setHere | setElsewhere) == 0)
        return false;
    setOnAudioThread.store (0, std::memory_order_relaxed);
    // The acquire makes the values stored before their bits were set visible to the reads that
    // follow. With 2 set here and 8 set elsewhere, readMoved gets 10 and rereads two parameters.
    readMoved (setHere | (setElsewhere != 0 ? changes.exchange (0, std::memory_order_acquire) : 0u));
    return true;
}

const Compressor::Settings& AudioThreadView::read() noexcept
{
    // All bits set rereads every setting. The change words are left alone, so the next update may
    // read the same values again.
    readMoved (~0u);
    return current;
}

void AudioThreadView::readMoved (std::uint32_t movedBits) noexcept
{
    if ((movedBits & changeBitOf (ratio.id)) != 0)
        current.mode = modeForRatio (ratioValue.read());
    if ((movedBits & changeBitOf (attack.id)) != 0)
        current.attackMs = attackValue.read();
    if ((movedBits & changeBitOf (release.id)) != 0)
        current.releaseMs = releaseValue.read();
    if ((movedBits & changeBitOf (input.id)) != 0)
        current.inputDb = inputValue.read();
    if ((movedBits & changeBitOf (output.id)) != 0)
        current.outputDb = outputValue.read();
}

// Call it after storing the value: the release store below then makes that value visible to a
// thread that sees the mark through unpublished.
void AudioThreadView::markSetOnAudioThread (int index) noexcept
{
    // One writer at a time (the thread that processes), so a load and a store make the next
    // generation; a publisher only ever clears the mark, and keeps the generation when it does.
    if (index < 0 || index >= (int) unpublishedMarks.size())
        return;
    auto& mark = unpublishedMarks[(std::size_t) index];
    // The upper half holds the generation and bit 0 the mark, so generation 3 becomes 4 with the
    // mark set, whether or not 3 was published. Past the largest 32-bit generation the shift drops
    // the carry and counting resumes at 0.
    mark.store (((mark.load (std::memory_order_relaxed) >> 32) + 1) << 32 | 1u, std::memory_order_release);
    setOnAudioThread.store (setOnAudioThread.load (std::memory_order_relaxed) | 1u << index, std::memory_order_relaxed);
}

AudioThreadView::Unpublished AudioThreadView::unpublished (int index) noexcept
{
    if (index < 0 || index >= (int) unpublishedMarks.size())
        return { false, 0 };
    // One load takes mark and generation together, so the pair belongs to the same store.
    const auto word = unpublishedMarks[(std::size_t) index].load (std::memory_order_acquire);
    return { (word & 1u) != 0, (std::uint32_t) (word >> 32) };
}

void AudioThreadView::markPublished (int index, Unpublished seen) noexcept
{
    if (index < 0 || index >= (int) unpublishedMarks.size() || ! seen.exists)
        return;
    auto expected = (std::uint64_t) seen.generation << 32 | 1u;
    // Clears the mark only if the word is still the one seen. If generation 4 was seen and the
    // audio thread has since marked 5, the exchange fails and 5 stays unpublished for a later
    // pass.
    unpublishedMarks[(std::size_t) index].compare_exchange_strong (expected, (std::uint64_t) seen.generation << 32);
}
} // namespace Parameters
