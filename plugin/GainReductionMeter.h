#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Needle meter of the compressor's gain reduction: polls the published value every 33 ms, eases
    the needle towards it (fast rise, slow fall) and repaints.
*/
class GainReductionMeter final : public juce::Component, public juce::Timer
{
public:
    /** Reads the reduction (dB) from `publishedReduction`, which must outlive the meter. */
    explicit GainReductionMeter (const std::atomic<float>& publishedReduction);
    ~GainReductionMeter() override;

    void paint (juce::Graphics&) override;

    /** One ballistics step and a repaint; the timer calls it every 33 ms. */
    void timerCallback() override;

    float getDisplayedReduction() const noexcept { return displayedReduction; }

    /** The needle's angle in radians, clockwise from straight up, for a reduction in dB. */
    static float angleForReduction (float reductionDb) noexcept;

    struct Geometry
    {
        juce::Rectangle<float> face;
        float radius;
        juce::Point<float> pivot;
    };
    static Geometry geometryFor (juce::Rectangle<int> bounds) noexcept;

private:
    float displayedReduction = 0.0f;
    const std::atomic<float>& published;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
