#pragma once

#include "plugins/compressor/SvfFilter.h"

#include <array>
#include <cstddef>

namespace qv::plugins::qvcompressor::kernel
{

/** Samples handled per pass; the scratch arrays stay in the first-level cache. */
constexpr int tileSize = 64;

/** Samples per step of the tile pipeline: the envelope loop steps this many samples at a time, beside the
    next tile's levels and the previous tile's output for the same samples. The wide path's registers hold
    this many, and the narrow path takes two steps of four. */
constexpr int pipelineStep = 8;
static_assert (tileSize % pipelineStep == 0, "the wide stages take whole registers");

/** What the detector finds per sample: peak a, power P and static gain change D. */
struct Levels
{
    alignas (64) std::array<float, tileSize> peak;
    alignas (64) std::array<float, tileSize> power;
    alignas (64) std::array<float, tileSize> gainDb;
};

/** The per-sample work of one tile, split into passes that either vectorise or carry one recursion each
    (filter, envelopes). Each array holds one quantity, sample by sample. Zeroed where it is made: the wide
    stages read whole registers past a tile's end. */
struct TileScratch
{
    alignas (64) std::array<float, tileSize> detectorLeft;
    alignas (64) std::array<float, tileSize> detectorRight;

    /** This tile's levels and the next tile's, which are found while this tile's envelopes run. */
    std::array<Levels, 2> levels;

    /** The followers' outputs: peak detector, RMS detector power, fast and slow gain envelope. */
    alignas (64) std::array<std::array<float, tileSize>, 4> envelopes;
    alignas (64) std::array<float, tileSize> gain; // G in dB, then the factor of each sample
    alignas (64) std::array<float, tileSize> makeupGain;
    alignas (64) std::array<float, tileSize> mixAmount;
};

/** A tile whose output is still to be applied from its gains: on the wide path the settled output of one
    tile runs inside the next tile's envelope loop (see CompressorKernel::runTiles). */
struct PendingOutput
{
    float* left = nullptr;
    float* right = nullptr;
    int length = 0;
};

/** The factor's parts while makeup and mix stand still: factor = linear gain · wet + dry. */
struct SettledMix
{
    float wet, dry;
};

/** The four followers' coefficients as the envelope loop steps them side by side (peak detector, RMS
    detector, fast and slow gain envelope): the coefficients, their complements with the lane's sign, and the
    sign a lane runs with. */
struct LaneCoefficients
{
    alignas (16) float attack[4]{};
    alignas (16) float release[4]{};
    alignas (16) float attackInput[4]{};  // sign · (1 − attack)
    alignas (16) float releaseInput[4]{}; // sign · (1 − release)
    alignas (16) float sign[4]{1.0f, 1.0f, 1.0f, 1.0f};

    /** No value on the chain is below 0: every lane's attack is its faster side. */
    bool allAtLeastZero = false;
};

/** The settled detector high-pass advanced a block of frames at a time: the outputs of the block's frames
    and the state after them are linear in the state before and the block's inputs, so the recursion takes
    one step per block. */
template<int frames>
struct HighPassBlock
{
    void build (const SvfFilter::StateSpace& m) noexcept;

    static constexpr auto count = static_cast<std::size_t> (frames);
    alignas (16) float fromIc1[count];       // output j from ic1
    alignas (16) float fromIc2[count];       // output j from ic2
    alignas (16) float fromX[count][count];  // [i][j]: output j from input i (0 for i > j)
    alignas (16) float stateFromIc1[4];      // {ic1', ic2', ic1', ic2'} (both channels) from ic1
    alignas (16) float stateFromIc2[4];      // the same from ic2
    alignas (16) float stateFromX[count][4]; // [i]: the same from input i
};

/** Blocks of four frames for the narrow path, of eight for the wide one. Rebuilt whenever the filter's
    coefficients change. */
struct HighPassBlocks
{
    void build (const SvfFilter::StateSpace& m) noexcept;

    HighPassBlock<4> narrow;
    HighPassBlock<8> wide;
    double frequency = -1.0;
};

} // namespace qv::plugins::qvcompressor::kernel
