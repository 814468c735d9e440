#pragma once

// A deliberately plain, sample-by-sample statement of the compressor's formulas, written without
// any of the processor's code, so that tests (and the benchmarks) have an independent reference
// to compare the shipping signal path against.

#include <algorithm>
#include <cmath>
#include <limits>

namespace reference
{
struct Settings
{
    float inputDb = 0.0f;
    float attackMs = 0.2f;
    float releaseMs = 250.0f;
    int ratioIndex = 0;
    float outputDb = 0.0f;
};

/** The C library's single-precision 10^x, under its name on each platform. */
inline float exp10Float (float x)
{
#if defined(__APPLE__)
    return __exp10f (x);
#else
    return exp10f (x);
#endif
}

inline float dbToGain (float db)
{
    return db > -100.0f ? exp10Float (db * 0.05f) : 0.0f;
}

inline float coefficient (float ms, float sampleRate)
{
    return 1.0f - expf (-1.0f / ((std::max (ms, 0.001f) * 0.001f) * sampleRate));
}

struct Mode
{
    float ratio, thresholdDb, kneeDb;
};

inline Mode modeFor (int index)
{
    switch (index)
    {
        case 1: return { 8.0f, -18.0f, 6.0f };
        case 2: return { 12.0f, -18.0f, 6.0f };
        case 3: return { 20.0f, -18.0f, 6.0f };
        case 4: return { 20.0f, -24.0f, 1.5f };
        default: return { 4.0f, -18.0f, 6.0f };
    }
}

/** Soft-knee gain computer: level in dB to gain reduction in dB. */
inline float gainReduction (float levelDb, const Mode& mode)
{
    const float over = levelDb - mode.thresholdDb;
    const float half = mode.kneeDb * 0.5f;
    const float slope = 1.0f - 1.0f / mode.ratio;

    if (over <= -half)
        return 0.0f;
    if (over >= half)
        return over * slope;
    return (over + half) * (over + half) * slope / (mode.kneeDb + mode.kneeDb);
}

inline float levelDb (float envelope)
{
    return envelope > 1.0e-6f ? 20.0f * log10f (envelope) : -120.0f;
}

/** A linear ramp that behaves like the gain smoother the processor relies on. */
struct Ramp
{
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int stepsLeft = 0, length = 0;

    static bool nearlyEqual (float a, float b)
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
               || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    void setTarget (float v)
    {
        if (nearlyEqual (v, target))
            return;
        if (length <= 0)
        {
            current = target = v;
            stepsLeft = 0;
            return;
        }
        target = v;
        stepsLeft = length;
        step = (target - current) / (float) length;
    }

    void snap (float v)
    {
        current = target = v;
        stepsLeft = 0;
    }

    float next()
    {
        if (stepsLeft <= 0)
            return target;
        if (--stepsLeft == 0)
            current = target;
        else
            current += step;
        return current;
    }
};

/** The whole signal path for one or two channels. */
struct Compressor
{
    double sampleRate = 44100.0;
    float envelope = 0.0f;
    Ramp inGain, outGain;
    float lastBlockMax = 0.0f;

    void prepare (double rate, const Settings& s)
    {
        sampleRate = rate;
        envelope = 0.0f;
        inGain.length = outGain.length = (int) std::floor (0.02 * rate);
        inGain.snap (dbToGain (s.inputDb));
        outGain.snap (dbToGain (s.outputDb));
        lastBlockMax = 0.0f;
    }

    /** Processes in place; right may be null (mono). Returns the block's largest reduction. */
    float process (float* left, float* right, int numSamples, const Settings& s)
    {
        const float a = coefficient (s.attackMs, (float) sampleRate);
        const float r = coefficient (s.releaseMs, (float) sampleRate);
        const Mode mode = modeFor (s.ratioIndex);
        inGain.setTarget (dbToGain (s.inputDb));
        outGain.setTarget (dbToGain (s.outputDb));

        float blockMax = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const float gi = inGain.next();
            const float go = outGain.next();
            const float xL = left[i] * gi;
            const float xR = right != nullptr ? right[i] * gi : xL;
            const float peak = std::max (std::abs (xL), std::abs (xR));
            const float c = peak > envelope ? a : r;
            envelope = (peak - envelope) * c + envelope;
            const float gr = gainReduction (levelDb (envelope), mode);
            const float g = exp10Float (gr * -0.05f);
            left[i] = (xL * g) * go;
            if (right != nullptr)
                right[i] = (xR * g) * go;
            blockMax = std::max (gr, blockMax);
        }
        lastBlockMax = blockMax;
        return blockMax;
    }
};
} // namespace reference
