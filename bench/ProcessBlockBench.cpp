// processBlock cost in ns per frame, against the plain statement of the same formulas.
//
// Each case runs the same material through the shipping processor and through the reference
// (tests/ReferenceCompressor.h), so the ratio between the two is measured in one run.

#include "Material.h"
#include "Compressor.h"
#include "EnvelopeDetector.h"
#include "GainComputer.h"
#include "PluginProcessor.h"
#include "ReferenceCompressor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace
{
constexpr int totalFrames = 48000; // one second of material, processed block by block
constexpr double rate = 48000.0;

struct Case
{
    material::Kind kind;
    int blockSize;
    int channels;
    int ratioIndex;
    bool ramps;
    bool splitLines;
};

Case caseFrom (const benchmark::State& state)
{
    return { (material::Kind) state.range (0),
             (int) state.range (1),
             (int) state.range (2),
             (int) state.range (3),
             state.range (4) != 0,
             state.range (5) != 0 };
}

// The block's channels at a chosen place in the cache lines, the same in every run: on 64-byte
// boundaries, as a host that aligns its buffers for vector code hands them, or (`splitLines`) 40
// bytes past one, where each 32-byte vector of a channel spans two lines. JUCE's own AudioBuffer
// puts its channels 8 bytes past a 16-byte boundary, which is the second in half of its
// allocations; a block just written there is read back more slowly (about 20 ns a block, on AMD's
// Zen 5), so with the AudioBuffer where the heap put it, the cost of a block of 32 moved by a
// fifth from one run to the next.
class PlacedChannels
{
public:
    PlacedChannels (int numChannels, int numFrames, bool splitLines)
        : stride (((std::size_t) numFrames + 15) / 16 * 16),
          storage (stride * (std::size_t) numChannels + 32)
    {
        const auto boundary = ((std::uintptr_t) storage.data() + 63) & ~(std::uintptr_t) 63;
        auto* first = reinterpret_cast<float*> (boundary + (splitLines ? 40 : 0));
        for (int ch = 0; ch < numChannels; ++ch)
            pointers[(std::size_t) ch] = first + stride * (std::size_t) ch;
        buffer.setDataToReferTo (pointers.data(), numChannels, numFrames);
    }

    float* channel (int ch) const noexcept { return pointers[(std::size_t) ch]; }

    juce::AudioBuffer<float> buffer;

private:
    std::size_t stride; // floats from one channel to the next: whole cache lines
    std::vector<float> storage;
    std::array<float*, 2> pointers {};
};

float inputGainFor (material::Kind kind)
{
    return kind == material::Kind::loud ? 20.0f : (kind == material::Kind::drums ? 12.0f : 0.0f);
}

void setParam (VornikAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The ramping cases set a new target every half ramp (the gains ramp over 20 ms), so both ramps
// run throughout at every block size while the targets' own cost stays small.
int blocksPerTarget (int blockSize)
{
    return std::max (1, (int) (rate * 0.01) / blockSize);
}

// The case's label, which bench/ratios matches across benchmarks (an automated case or the signal
// path alone against the BM_Vornik case of the same audio), with `more` saying how it differs.
void label (benchmark::State& state, const Case& c, const std::string& more = {})
{
    state.SetLabel (std::string (material::name (c.kind)) + (c.channels == 1 ? " mono" : " stereo") + " block "
                    + std::to_string (c.blockSize) + " mode " + std::to_string (c.ratioIndex)
                    + (c.ramps ? " ramping" : "") + (c.splitLines ? " split lines" : "") + more);
    // Printed as time per frame ("4.2n" is 4.2 ns).
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * totalFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Vornik (benchmark::State& state)
{
    const auto c = caseFrom (state);
    juce::ScopedJuceInitialiser_GUI init;
    VornikAudioProcessor p;
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);
    setParam (p, Parameters::input.id, inputGainFor (c.kind));
    setParam (p, Parameters::ratio.id, (float) c.ratioIndex);
    p.prepareToPlay (rate, c.blockSize);

    const auto source = material::make (c.kind, c.channels, totalFrames);
    PlacedChannels placed (c.channels, c.blockSize, c.splitLines);
    auto& buffer = placed.buffer;
    juce::MidiBuffer midi;
    int blockCount = 0;
    const auto every = blocksPerTarget (c.blockSize);

    // Targets are set the way hosts' automation sets them (our formats' audio-thread path), so
    // these cases measure the ramps, not JUCE's listener calls.
    auto& input = *p.parameters.getParameter (Parameters::input.id);
    auto& output = *p.parameters.getParameter (Parameters::output.id);
    const float inputValues[] { input.convertTo0to1 (inputGainFor (c.kind)),
                                input.convertTo0to1 (inputGainFor (c.kind) + 1.0f) };
    const float outputValues[] { output.convertTo0to1 (3.0f), output.convertTo0to1 (-3.0f) };

    // As every host calls processBlock: JUCE's wrappers and players flush denormals around it.
    const juce::ScopedNoDenormals flushingDenormals;
    for (auto _ : state)
    {
        for (int start = 0; start + c.blockSize <= totalFrames; start += c.blockSize)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                std::copy_n (source[(size_t) ch].data() + start, c.blockSize, buffer.getWritePointer (ch));
            if (c.ramps && (++blockCount % every) == 0)
            {
                const auto turn = (size_t) ((blockCount / every) % 2);
                p.setParameterOnAudioThread (output.getParameterIndex(), outputValues[turn]);
                p.setParameterOnAudioThread (input.getParameterIndex(), inputValues[turn]);
            }
            p.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * totalFrames);
    label (state, c);
}

void BM_Reference (benchmark::State& state)
{
    const auto c = caseFrom (state);
    reference::Settings s;
    s.inputDb = inputGainFor (c.kind);
    s.ratioIndex = c.ratioIndex;
    reference::Compressor ref;
    ref.prepare (rate, s);

    const auto source = material::make (c.kind, c.channels, totalFrames);
    const PlacedChannels placed (2, c.blockSize, c.splitLines);
    auto* const left = placed.channel (0);
    auto* const right = placed.channel (1);
    int blockCount = 0;
    const auto every = blocksPerTarget (c.blockSize);

    for (auto _ : state)
    {
        for (int start = 0; start + c.blockSize <= totalFrames; start += c.blockSize)
        {
            std::copy_n (source[0].data() + start, c.blockSize, left);
            if (c.channels == 2)
                std::copy_n (source[1].data() + start, c.blockSize, right);
            if (c.ramps && (++blockCount % every) == 0)
            {
                const auto turn = (blockCount / every) % 2;
                s.outputDb = turn == 0 ? 3.0f : -3.0f;
                s.inputDb = inputGainFor (c.kind) + (turn == 0 ? 0.0f : 1.0f);
            }
            ref.process (left, c.channels == 2 ? right : nullptr, c.blockSize, s);
        }
        benchmark::DoNotOptimize (left);
    }
    state.SetItemsProcessed (state.iterations() * totalFrames);
    label (state, c);
}

// The loud case with the Input parameter moving every block, the way a host's automation moves
// it: through setParameterOnAudioThread as our CLAP and LV2 layers and our patched VST3 wrapper
// call it (path 0), or through setValue and the listeners, as JUCE's wrappers do unpatched
// (path 1); or moving every 32 samples inside the block, taken at its sample as our CLAP layer
// takes a host's events (path 2). Against BM_Vornik at the same block size this is what a change
// costs.
void BM_VornikAutomated (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto throughListeners = state.range (1) == 1;
    const auto insideTheBlock = state.range (1) == 2;
    constexpr int samplesPerMove = 32;
    juce::ScopedJuceInitialiser_GUI init;
    VornikAudioProcessor p;
    setParam (p, Parameters::input.id, inputGainFor (material::Kind::loud));
    p.prepareToPlay (rate, blockSize);

    auto& input = *p.parameters.getParameter (Parameters::input.id);
    const auto inputIndex = input.getParameterIndex();
    const float values[] { input.convertTo0to1 (inputGainFor (material::Kind::loud)),
                           input.convertTo0to1 (inputGainFor (material::Kind::loud) + 0.1f) };

    const auto source = material::make (material::Kind::loud, 2, totalFrames);
    PlacedChannels placed (2, blockSize, false);
    auto& buffer = placed.buffer;
    juce::MidiBuffer midi;
    unsigned blockCount = 0;

    const juce::ScopedNoDenormals flushingDenormals;
    for (auto _ : state)
    {
        for (int start = 0; start + blockSize <= totalFrames; start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (source[(size_t) ch].data() + start, blockSize, buffer.getWritePointer (ch));
            if (insideTheBlock)
            {
                for (int at = 0; at < blockSize; at += samplesPerMove)
                {
                    p.setParameterOnAudioThread (inputIndex, values[++blockCount % 2]);
                    p.takeMovesAt (at);
                }
                p.processFlushedChannels (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
                continue;
            }

            const auto value = values[++blockCount % 2];
            if (throughListeners)
            {
                input.setValue (value);
                input.sendValueChangedMessageToListeners (value);
            }
            else
            {
                p.setParameterOnAudioThread (inputIndex, value);
            }
            p.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * totalFrames);
    label (state, { material::Kind::loud, blockSize, 2, 0, false, false },
           std::string (" automated") + (throughListeners ? " (listeners)" : "")
               + (insideTheBlock ? " every 32 samples" : ""));
}
BENCHMARK (BM_VornikAutomated)->ArgsProduct ({ { 32, 64, 128, 512 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond);

// The loud case through the signal path alone (a Compressor, called as our CLAP and LV2 layers
// call the processor's, with denormals flushed around it): against BM_Vornik at the same block
// size, what processBlock adds; against itself at block 512, what a short block costs in the
// signal path, which no layer above it can take away.
void BM_SignalPath (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto inputDb = inputGainFor (material::Kind::loud);
    Compressor compressor ({ inputDb, Parameters::attack.defaultValue, Parameters::release.defaultValue,
                             Parameters::modeForRatio ((float) Parameters::ratio.defaultIndex),
                             Parameters::output.defaultValue });
    compressor.prepare (rate);

    const auto source = material::make (material::Kind::loud, 2, totalFrames);
    const PlacedChannels placed (2, blockSize, false);
    auto* const left = placed.channel (0);
    auto* const right = placed.channel (1);

    const juce::ScopedNoDenormals flushingDenormals;
    for (auto _ : state)
    {
        for (int start = 0; start + blockSize <= totalFrames; start += blockSize)
        {
            std::copy_n (source[0].data() + start, blockSize, left);
            std::copy_n (source[1].data() + start, blockSize, right);
            benchmark::DoNotOptimize (compressor.processFlushed (left, right, blockSize));
        }
        benchmark::DoNotOptimize (left);
    }
    state.SetItemsProcessed (state.iterations() * totalFrames);
    label (state, { material::Kind::loud, blockSize, 2, 0, false, false }, " signal path alone");
}
BENCHMARK (BM_SignalPath)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMillisecond);

// kind, block, channels, ratio mode, ramps, split lines
void cases (benchmark::internal::Benchmark* b)
{
    using K = material::Kind;
    for (const auto kind : { K::quiet, K::knee, K::loud, K::drums })
        for (const int block : { 32, 64, 128, 512, 4096 })
            b->Args ({ (long) kind, block, 2, 0, 0, 0 });
    b->Args ({ (long) K::loud, 512, 1, 0, 0, 0 });
    b->Args ({ (long) K::quiet, 512, 1, 0, 0, 0 });
    for (const int mode : { 1, 2, 3, 4 })
        b->Args ({ (long) K::loud, 512, 2, mode, 0, 0 });
    for (const int block : { 32, 64, 128, 512 })
        b->Args ({ (long) K::loud, block, 2, 0, 1, 0 });
    b->Args ({ (long) K::quiet, 512, 2, 0, 1, 0 });
    b->Args ({ (long) K::denormal, 512, 2, 0, 0, 0 });
    for (const int block : { 32, 64, 512 })
        b->Args ({ (long) K::loud, block, 2, 0, 0, 1 });
}

BENCHMARK (BM_Vornik)->Apply (cases)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Reference)->Apply (cases)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// The chunked gain computer alone, on envelopes spread over the compressing range: the signal
// path's kernel (0) and the widest (1).
void BM_GainComputer (benchmark::State& state)
{
    const auto kernel = state.range (0) == 0 ? GainComputer::Kernel::quickest : GainComputer::Kernel::widest;
    std::vector<float> envelopes (512), gains (512), reductions (512);
    for (size_t i = 0; i < envelopes.size(); ++i)
        envelopes[i] = 0.05f + 2.0f * (float) i / 512.0f;
    const GainComputer::Mode mode { 4.0f, -18.0f, 6.0f };
    for (auto _ : state)
    {
        GainComputer::compute (envelopes.data(), envelopes.size(), mode, gains.data(), reductions.data(), kernel);
        benchmark::DoNotOptimize (gains.data());
    }
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * 512.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (GainComputer::kernelName (kernel));
}
BENCHMARK (BM_GainComputer)->DenseRange (0, 1);

// The envelope recursion alone: the serial floor under every processBlock case above, on each
// instruction set it is built for (0 baseline, 1 AVX2, 2 AVX-512).
void BM_EnvelopeRecursion (benchmark::State& state)
{
    const auto isa = (EnvelopeDetector::Isa) state.range (0);
    if (isa > EnvelopeDetector::widestIsa())
    {
        state.SkipWithError ("not on this processor");
        return;
    }
    const auto source = material::make (material::Kind::loud, 1, 512);
    std::vector<float> peaks (512), envelopes (512);
    for (size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = std::abs (source[0][i]);
    const auto maxPeak = *std::max_element (peaks.begin(), peaks.end());
    auto envelope = 0.0f;
    for (auto _ : state)
    {
        EnvelopeDetector::follow (peaks.data(), (int) peaks.size(), maxPeak, envelope, 0.098925f, 8.3330e-5f,
                                  envelopes.data(), isa);
        benchmark::DoNotOptimize (envelopes.data());
    }
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * 512.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (EnvelopeDetector::nameOf (isa));
}
BENCHMARK (BM_EnvelopeRecursion)->DenseRange (0, 2);
} // namespace
