// Cost of painting the meter and the whole editor headless, into an image of the window's size.

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
// Times the meter alone, its timer callback included, at a fixed reading.
void BM_MeterPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    VornikAudioProcessor processor;
    GainReductionMeter meter (processor.publishedGainReduction);
    meter.setSize (216, 312);
    juce::Image image (juce::Image::ARGB, 216, 312, true);
    processor.publishedGainReduction = 7.0f;

    for (auto _ : state)
    {
        // Called by hand because no message loop runs here to fire the timer.
        meter.timerCallback();
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
    }
    // Time per repaint; 30 repaints a second cost 30 times this of each second.
    state.counters["per_paint"] =
        benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Dividing the iterations by 30 makes the inverted rate 30 times the cost of one: 100 µs a
    // repaint shows as 3 ms.
    state.counters["per_second_at_30Hz"] = benchmark::Counter (
        (double) state.iterations() / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times the editor with its child components. No timer callback is called by hand here, so the
// figure is for painting only. The editor is declared after the processor and so destroyed first,
// as JUCE requires.
void BM_EditorPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    VornikAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    state.counters["per_paint"] =
        benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_MeterPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorPaint)->Unit (benchmark::kMicrosecond);
} // namespace
