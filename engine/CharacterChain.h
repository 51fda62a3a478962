#pragma once

#include "engine/EngineSettings.h"
#include "engine/Biquad.h"
#include "engine/PairedLanes.h"
#include "engine/UnitTolerance.h"

#include <cstdint>

// The colour of the emulated unit: transformer models (low-frequency flux saturation plus a linear
// high-frequency resonance and 9 kHz shelf), a push-pull tube stage with asymmetric bias, and
// second-order coupling high-passes. Every type here is plain fixed-size data, trivially
// copyable, so the character crossfade can copy whole states on the audio thread.

struct CharacterTuning
{
    enum Index
    {
        tubeInputDb = 0,
        tubeEvenDb = 1,
        tubeOddDb = 2,
        tubeBiasA = 3,
        tubeBiasB = 4,
        transformerDriveDb = 5, // drive scale = 0.01 x 10^(value / 20)
        transformerShelfDb = 6, // 9 kHz shelf gain
        detectorShelf = 7,      // not 0: the engine's fixed detector shelf is on
        numValues = 8
    };

    float value[numValues];

    constexpr float operator[] (int i) const noexcept { return value[i]; }
};

inline constexpr int numCharacters = 4; // Classic, Punch, Silk, Air

// Rows indexed by the character choice.
inline constexpr CharacterTuning characterTunings[numCharacters] = {
    { { 0.0f, 0.0f, 0.0f, 0.3f, 0.18f, 0.0f, 0.0f, 0.0f } },     // Classic
    { { 4.0f, 0.0f, 3.0f, 0.3f, 0.21f, 12.0f, 0.0f, 0.0f } },    // Punch
    { { 0.0f, 6.0f, 0.0f, 0.36f, 0.12f, 12.0f, -1.0f, 0.0f } },  // Silk
    { { 0.0f, 0.0f, 0.0f, 0.3f, 0.18f, -12.0f, 1.5f, -3.0f } },  // Air
};

// The row for a record's character, limited to 0..3.
const CharacterTuning& characterTuningFor (int32_t character) noexcept;
inline const CharacterTuning& characterTuningFor (const EngineSettings& s) noexcept
{
    return characterTuningFor (s.character);
}

struct TransformerModel
{
    enum Kind : int32_t
    {
        input = 0,
        output = 1 // only output models run the linear part
    };

    int32_t kind = input;
    double sampleRate = 48000.0;
    float deviation = 0.0f;   // unit tolerance
    float shelfDb = 0.0f;     // 9 kHz shelf gain
    float driveScale = 0.01f; // 0.01 x 10^(tuning drive dB / 20)
    float amount = 0.0f;      // saturation amount reached at the end of the last block
    bool prime = true;        // the next block starts at its target amount
    double lpCoef = 0.0;      // G of the one-pole low-pass
    double lpState = 0.0;
    int32_t zeroRun = 0;      // trailing silent samples seen, 0..64
    BiquadSection resonance;  // second-order low-pass
    BiquadSection shelf;      // 9 kHz high shelf
    bool shelfBypass = true;

    // Kind and rate (48000 when not above 0), designed, cleared and primed.
    void prepare (int32_t newKind, double rate) noexcept;
    void design() noexcept;
    // Drive scale and shelf gain of a tuning row; redesigned only when the shelf gain changed.
    void setTuning (const CharacterTuning& row) noexcept;
    // Redesigned only when the deviation changed.
    void setDeviation (float newDeviation) noexcept;
    void clear() noexcept;

    // Adds the flux-saturation residual of the low-passed signal; level and drive are the values
    // at the end of the block, the amount ramps to them across it. n >= 1.
    void saturate (float* x, int32_t n, float level, float drive) noexcept;
    static void saturatePair (TransformerModel& left, TransformerModel& right, float* x0, float* x1, int32_t n,
                              float level, float drive) noexcept;
    // Resonance then shelf; an input-kind model leaves x alone.
    void applyLinear (float* x, int32_t n) noexcept;
    // applyLinear on two channels in one pass (the models must be of the same kind).
    static void applyLinearPair (TransformerModel& left, TransformerModel& right, float* x0, float* x1,
                                 int32_t n) noexcept;
};

#if MIRRA_PAIRED_LANES
// TransformerModel::applyLinear on two output models with the same shelf switch, one per lane.
struct TransformerLinearLanes
{
    lanes::BiquadLanes resonance, shelf;
    bool shelfOn;

    static bool fits (const TransformerModel& l, const TransformerModel& r) noexcept
    {
        return l.kind == TransformerModel::output && r.kind == TransformerModel::output && l.shelfBypass == r.shelfBypass;
    }

    TransformerLinearLanes (const TransformerModel& l, const TransformerModel& r) noexcept
        : resonance (l.resonance, r.resonance), shelf (l.shelf, r.shelf), shelfOn (! l.shelfBypass)
    {
    }

    __m128d process (__m128d x) noexcept
    {
        const __m128d y = resonance.process (x);
        return lanes::roundToFloat (shelfOn ? shelf.process (y) : y);
    }

    void storeTo (TransformerModel& l, TransformerModel& r) const noexcept
    {
        resonance.storeTo (l.resonance, r.resonance);
        if (shelfOn)
            shelf.storeTo (l.shelf, r.shelf);
    }
};
#endif

struct TubeStage
{
    CharacterTuning tuning = characterTunings[0];
    float deviationA = 0.0f, deviationB = 0.0f;
    float outputGain = 1.0f; // 10^(tolerance gain dB / 20)
    float evenCoef = 3.209e-5f;
    float oddCoef = -1.95e-5f;
    double inputGain = 1.0;
    double biasA = 0.3, biasB = 0.18;
    double slopeNorm = 1.0;
    float tanhBiasA = 0.0f, tanhBiasB = 0.0f;
    float slopeA = 1.0f, slopeB = 1.0f; // 1 - tanh^2 of the biases
    float lastLevel = 1.0f;
    float lastInput = 0.0f; // last level-scaled input sample, limited to +-10000
    double lastDrive = 0.0;
    bool prime = true;
    bool highRate = false; // runs at 160 kHz or more

    static constexpr double highRateThreshold = 160000.0;

    void setUp() noexcept;
    void setTuning (const CharacterTuning& row) noexcept;
    void setTolerance (float devA, float devB, float gainDb) noexcept;
    void clear() noexcept { prime = true; }

    // level: headroom over make-up; drive 0..10; driveWeight scales the drive (sqrt of the make-up).
    void process (float* x, int32_t n, float level, float drive, float driveWeight) noexcept;
    // process on two stages (left and right) in one pass.
    static void processPair (TubeStage& left, TubeStage& right, float* x0, float* x1, int32_t n, float level,
                             float drive, float driveWeight) noexcept;

    // A block's level and drive targets, after the priming of a first block.
    struct Block
    {
        float level;
        double drive;
        bool steady; // no drive and a steady level: only the static terms run
    };
    Block beginBlock (const float* x, float level, float drive, float driveWeight) noexcept;
    // One sample of the driven path at level A and drive F; B holds the last level-scaled input.
    float drivenStep (float u, float A, double F, float& B) const noexcept;
};

struct CouplingHighPass
{
    double sampleRate = 48000.0;
    float deviation = 0.0f;
    double K = 0.0;
    double sqrt2 = 1.414213562373095; // 1 / Q of the Butterworth pair
    double norm = 1.0;
    double a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
    int32_t zeroCount = 0;

    static constexpr double cornerHz = 5.5;

    CouplingHighPass() noexcept { design(); }

    // Rate (48000 when not above 0), designed and cleared.
    void prepare (double rate) noexcept;
    void design() noexcept;
    void clear() noexcept;
    // With one channel only the first filter and x0 are used.
    static void processPair (CouplingHighPass& first, CouplingHighPass& second, float* x0, float* x1, int32_t channels,
                             int32_t n) noexcept;
    // processPair on x, then, in the same pass, the copy's pair on a copy of the result written to
    // y: one loop carries four independent recursions instead of two.
    static void processPairThenCopy (CouplingHighPass* pair, CouplingHighPass* copyPair, float* const* x,
                                     float* const* y, int32_t channels, int32_t n) noexcept;
};

#if MIRRA_PAIRED_LANES
// The coupling step on two channels, one per lane; like the scalar step it returns a float.
struct CouplingLanes
{
    __m128d norm, a1, a2;
    lanes::SecondOrderStates states;

    CouplingLanes (const CouplingHighPass& l, const CouplingHighPass& r) noexcept
        : norm (lanes::pair (l.norm, r.norm)), a1 (lanes::pair (l.a1, r.a1)), a2 (lanes::pair (l.a2, r.a2)),
          states (l.s1, l.s2, l.zeroCount, r.s1, r.s2, r.zeroCount)
    {
    }

    __m128d process (__m128d x) noexcept
    {
        const __m128d h = _mm_mul_pd (x, norm);
        const __m128d y = _mm_add_pd (h, states.s1);
        states.s1 = _mm_sub_pd (_mm_sub_pd (states.s2, _mm_mul_pd (_mm_set1_pd (2.0), h)), _mm_mul_pd (a1, y));
        states.s2 = _mm_sub_pd (h, _mm_mul_pd (a2, y));
        states.afterSample (x);
        return lanes::roundToFloat (y);
    }

    void storeTo (CouplingHighPass& l, CouplingHighPass& r) const noexcept { states.storeTo (l, r); }
};
#endif

// The oversampled colour chain of one factor and slot. Signal order: input transformers, the opto
// gain (applied by the engine between the two halves), tubes, output transformers.
struct CharacterState
{
    TransformerModel input[2];  // L, R; kind input
    TransformerModel output[2]; // L, R; kind output
    TubeStage tube[2];

    // Kinds, rate and high-rate flag, designs and set-ups; states cleared and primed.
    void prepare (double rate) noexcept;
    void setTuning (const CharacterTuning& row) noexcept;
    void applyTolerance (int32_t channel, const float* deviations) noexcept;
    void clear() noexcept;

    void processInput (float* x0, float* x1, int32_t channels, int32_t n, float level, float drive) noexcept;
    void processOutput (float* x0, float* x1, int32_t channels, int32_t n, float level, float drive,
                        float driveWeight) noexcept;
};

// The engine's members that take the character-chain deviations of the unit tolerance. Arrays are
// indexed [slot][...]; coupling filters per channel.
struct CharacterToleranceTargets
{
    CharacterState* characterStates = nullptr; // every factor index and slot
    int32_t numCharacterStates = 0;
    TransformerModel (*detectorTransformers)[2] = nullptr; // [slot][channel]
    TransformerModel (*colourFilters)[4] = nullptr;        // [slot]{post L, post R, pre L, pre R}
    int32_t numSlots = 2;
    CouplingHighPass* couplingIn = nullptr;  // [channel]
    CouplingHighPass* couplingOut = nullptr; // [channel]
    CouplingHighPass* couplingDry = nullptr; // [channel]
};

// Hands each channel's deviations to the chain: input side (detector and input transformers,
// input coupling) deviation 7, output side (output transformers, colour filters, output and dry
// coupling) deviation 8, tubes 5, 6 and 9. Coupling filters are always redesigned.
void applyUnitTolerance (const UnitTolerance& tolerance, const CharacterToleranceTargets& targets) noexcept;
