#pragma once

#include <cmath>

namespace qv::plugins::qvcompressor
{

/** A one-pole smoother with separate attack and release times.
    In RMS mode the input is a power value and the output its square root. With attackWhenFalling the
    attack side is the falling one, which suits gain changes in dB (more reduction = lower value). */
class EnvelopeFollower
{
public:
    void setSampleRate (double newSampleRate) noexcept;

    /** Times in ms; a coefficient is only recomputed when its time or the sample rate changed. */
    void setAttackMs (double ms) noexcept;
    void setReleaseMs (double ms) noexcept;
    void setTimes (double attackMs, double releaseMs) noexcept;

    void setAttackWhenFalling (bool shouldAttackWhenFalling) noexcept
    {
        attackWhenFalling = shouldAttackWhenFalling;
    }
    void setRmsMode (bool shouldBeRms) noexcept { rmsMode = shouldBeRms; }

    void reset (float value = 0.0f) noexcept { state = value; }

    float processSample (float x) noexcept
    {
        state = attackWhenFalling ? step<true> (state, x, attackCoefficient, releaseCoefficient)
                                  : step<false> (state, x, attackCoefficient, releaseCoefficient);
        return rmsMode ? rmsOutput (state) : state;
    }

    float getState() const noexcept { return state; }
    void setState (float newState) noexcept { state = newState; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getAttackMs() const noexcept { return attackMs; }
    double getReleaseMs() const noexcept { return releaseMs; }
    bool isAttackWhenFalling() const noexcept { return attackWhenFalling; }
    bool isRmsMode() const noexcept { return rmsMode; }

    /** exp (-1 / (t · 0.001 · fs)) in double precision, or 0 for a non-positive time or rate. */
    static double coefficientFor (double ms, double sampleRate) noexcept;

    /** One step of the state towards x: the attack coefficient on the attack side, release otherwise.
        Both candidates are computed and one is selected, so the step never branches on the signal. */
    template<bool attackSideIsFalling>
    static inline float step (float state, float x, float attackCoef, float releaseCoef) noexcept
    {
        const bool attacking = attackSideIsFalling ? (x < state) : (x > state);
        const float difference = state - x;
        const float attacked = x + attackCoef * difference;
        const float released = x + releaseCoef * difference;
        return attacking ? attacked : released;
    }

    /** The output of an RMS follower for its power state. */
    static inline float rmsOutput (float powerState) noexcept
    {
        return std::sqrt (powerState > 0.0f ? powerState : 0.0f);
    }

private:
    double sampleRate = 0.0;
    double attackMs = 0.0, releaseMs = 0.0;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float state = 0.0f;
    bool attackWhenFalling = false;
    bool rmsMode = false;
};

} // namespace qv::plugins::qvcompressor
