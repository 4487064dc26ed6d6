#pragma once

namespace qv::plugins::qvcompressor
{

/** The static curve: level in dB to gain change in dB (0 or negative), with a quadratic soft knee
    of width W centred on the threshold. */
class GainComputer
{
public:
    static constexpr float defaultKneeDb = 6.0f;

    void setThreshold (float thresholdDb) noexcept { threshold = thresholdDb; }

    /** Ratios below 1 are taken as 1 (no expansion). */
    void setRatio (float newRatio) noexcept;
    void setKneeWidth (float widthDb) noexcept { knee = widthDb; }

    float getThreshold() const noexcept { return threshold; }
    float getRatio() const noexcept { return ratio; }
    float getKneeWidth() const noexcept { return knee; }

    /** 1/R − 1: the slope of the gain change above the knee. */
    float getSlope() const noexcept { return slope; }

    float computeGainDb (float levelDb) const noexcept { return gainDb (levelDb, threshold, slope, knee); }

    /** The curve on plain values. Every branch is computed and one is selected, so block loops over it
        vectorise. */
    static inline float gainDb (float levelDb, float thresholdDb, float slope, float kneeDb) noexcept
    {
        return gainDb (levelDb, thresholdDb, slope, kneeDb, kneeScale (slope, kneeDb));
    }

    /** The knee's quadratic scale slope / (2W), which a block loop works out once. */
    static inline float kneeScale (float slope, float kneeDb) noexcept { return slope / (2.0f * kneeDb); }

    /** The curve with the knee's scale given. */
    static inline float gainDb (float levelDb, float thresholdDb, float slope, float kneeDb,
                                float scale) noexcept
    {
        const float over = levelDb - thresholdDb;
        const float linear = slope * over;
        const float hard = over > 0.0f ? linear : 0.0f;

        const float twiceOver = 2.0f * over;
        const float inKnee = over + kneeDb * 0.5f;
        const float quadratic = scale * (inKnee * inKnee);
        const float soft = twiceOver <= -kneeDb ? 0.0f : (twiceOver < kneeDb ? quadratic : linear);

        return kneeDb <= 0.0f ? hard : soft;
    }

private:
    float threshold = -18.0f;
    float ratio = 4.0f;
    float slope = 1.0f / 4.0f - 1.0f;
    float knee = defaultKneeDb;
};

} // namespace qv::plugins::qvcompressor
