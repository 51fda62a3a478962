#pragma once

#include <array>
#include <cstddef>

// The opto cell's fitted constants: one table, filled once, never changed. Every figure of
// the cell's behaviour (curves, timing, the cell's own response) is read from here by index;
// the named offsets below say where each group starts.
struct OptoModel
{
    static constexpr int size = 181;
    std::array<float, size> values;

    float operator[] (int index) const noexcept { return values[static_cast<std::size_t> (index)]; }
    const float* row (int index) const noexcept { return values.data() + index; }
};

// The table as fitted. Copied by every cell and detector.
extern const OptoModel fittedOptoModel;

// Where each entry or group of the table starts.
namespace opto
{
enum Index : int
{
    powerAsymmetry = 0,
    powerNegOffsetDb = 1,
    peakAsymmetry = 2,
    powerSmoothingMs = 3,
    powerExponent = 4,
    levelThresholdOffsetDb = 5,
    peakAttackMs = 6,
    peakReleaseMs = 7,
    peakReleaseDepthNepers = 8,
    peakThresholdOffsetDb = 9,
    peakKneeFactor = 10,
    peakExtraThresholdSlope = 11,
    peakSlopeFactor = 12,
    peakCurvatureOffset = 13,
    extraSlopeShare = 14,
    extraKneeDb = 15,
    extraOffsetDb = 16,
    thresholdOffsetDb = 17,
    thresholdSlope = 18,
    ratioBreakpoints = 19,      // 4 entries
    ratioSlope = 23,            // 4
    ratioKneeDb = 27,           // 4
    ratioCurvature = 31,        // 4
    ratioThresholdOffsetDb = 35,// 4
    ceilingDb = 39,
    ceilingSoftnessDb = 40,
    ratioStaticGainDb = 41,     // 4
    ratioAttackScale = 45,      // 4
    peakKneeRatioExponent = 49,
    attackTimeMs = 50,          // 11, by attack position
    envelopeAttackMs = 61,      // 11, by attack position
    maxAttackSpeedDbPerS = 72,  // 11, by attack position
    releaseSpeedDbPerS = 83,    // 11, by release position
    dischargeSpeedDbPerS = 94,
    dischargeKneeDb = 95,
    detectorAttackScale = 96,   // 11, by attack position
    releaseMultiplier = 107,    // 11, by attack position
    releaseLevelPart = 118,
    releaseLevelOffset = 119,
    releaseExponent = 120,
    releaseMinFactor = 121,
    releaseTailFloorDb = 122,
    releaseTailSeconds = 123,
    releaseTailStart = 124,
    mode1AttackScale = 125,
    mode1ReleaseMultiplier = 126,
    mode1ReleaseByPosition = 127, // 11, by release position
    letThroughAmount = 138,
    letThroughDepthDb = 139,
    letThroughGapDb = 140,
    cellFastAttackMs = 141,
    cellSensitivityBoost = 142,
    cellFastReleaseMs = 143,
    cellSlowAttackMs = 144,
    cellSlowReleaseMs = 145,
    cellSlowShare = 146,
    cellSlowCoupling = 147,
    memoryChargeSeconds = 148,
    memoryDischargeSeconds = 149,
    memoryDepthDb = 150,
    memoryAmount = 151,
    charAttackScale = 152,      // 4, by character
    charTimeScale = 156,        // 4
    charSlowShareScale = 160,   // 4
    charMemoryOnset = 164,      // 4
    charKneeScale = 168,        // 4
    charKneeAddDb = 172,        // 4
    charStaticGainWeight = 176, // 4
    toleranceThresholdDb = 180,
};
} // namespace opto

// Curves of the ratio, interpolated between the four breakpoints.
struct RatioCurve
{
    float slope;
    float knee;
    float curvature;
    float thresholdOffset;
    float staticGainDb;
    float attackScale;
};

// Light-envelope timing, per sample where the unit says so.
struct OptoTiming
{
    float attackCoef = 1.0f;
    float maxAttackStep = 1.0e9f;  // dB per sample
    float releaseStep = 0.0f;      // dB per sample
    float dischargeStep = 0.0f;    // dB per sample
    float tailWeight = 0.0f;
    float tailCoef = 0.0f;
    float tailFloor = 0.0f;        // dB
    float releaseSpeed = 0.0f;     // dB per second
    float attackSpeedUp = 1.0f;
    float detectorAttackScale = 1.0f;
    float letThrough = 0.0f;
    float letThroughDepthInv = 0.0f;
    float letThroughGapInv = 0.0f;
};

// The cell's own response. The four rates are 1 / (time x sampleRate).
struct CellParams
{
    float fastAttackRate = 0.0f;
    float sensitivityBoost = 0.0f;
    float fastReleaseRate = 0.0f;
    float slowAttackRate = 0.0f;
    float slowReleaseRate = 0.0f;
    float slowShare = 0.0f;
    float slowCoupling = 0.0f;
    float memoryChargeCoef = 0.0f;
    float memoryDischargeCoef = 0.0f;
    float memoryAmount = 0.0f;
};

// Everything the per-sample gain computer reads.
struct GainComputerParams
{
    float slope = 0.0f;
    float curvature = 0.0f;
    float levelKnee = 1.0f, levelKneeInv = 1.0f;
    float peakKnee = 1.0f, peakKneeInv = 1.0f;
    float peakSlope = 0.0f;
    float peakCurvature = 0.0f;
    float extraWeight = 0.0f;
    float extraKnee = 1.0f, extraKneeInv = 1.0f;
    float extraOffset = 0.0f;
    float ceiling = 0.0f;
    float ceilingSoftness = 0.01f;
    float levelThreshold = 0.0f;
    float peakThreshold = 0.0f;
    OptoTiming timing;
    CellParams cell;
    int arModeFrom = 2, arModeTo = 2;
    float arModeMix = 1.0f;
    float active = 0.0f;
    float staticGain = 1.0f;
};

// The two characters being mixed and how far the mix has gone.
struct CharacterBlend
{
    int from = 0;
    int to = 0;
    float mix = 1.0f;
};

// Inputs of the coefficient derivation: the settings the cell's ramps stand at.
struct CoefficientInputs
{
    double sampleRate = 48000.0;
    float logRatio = 1.0986123f;  // ln(ratio)
    float threshold = 20.0f;      // dB
    float headroom = 18.0f;       // dBu at 0 dBFS
    float cell = 0.5f;            // 0..1
    float logAttack = 2.3025851f; // ln(ms)
    float logRelease = -0.9162907f; // ln(s)
    CharacterBlend character;
    int arModeTo = 2;
};

// What each detector is handed at a coefficient update.
struct DetectorHandover
{
    float releaseRateDb = 0.0f;
    double attackScale = 1.0;
    float negOffset = 0.0f;
};

// model[k + from] blended toward model[k + to]; characters outside 0..3 are clamped.
float byCharacter (const OptoModel& model, int index, const CharacterBlend& character) noexcept;

RatioCurve ratioCurve (const OptoModel& model, float ratio) noexcept;

// An eleven-entry table read at a position 0..10: geometric between positive neighbours.
double curveAt (const float* table, double position) noexcept;

// Where an attack time lies on the fitted attack times (2..10), and by how much it lies
// beyond either end (1 inside).
struct AttackPosition
{
    double position;
    double excess;
};
AttackPosition attackPosition (const OptoModel& model, double attackMs) noexcept;

// 0 at 0.05 s to 10 at 10 s, logarithmically.
double releasePosition (double releaseSeconds) noexcept;

OptoTiming makeOptoTiming (const OptoModel& model, double attackMs, double releaseSeconds, double sampleRate,
                           double timeScale, bool mode1, double ratioScale) noexcept;

CellParams makeCellParams (const OptoModel& model, double sampleRate, double cellValue, double attackTimeScale,
                           double timeScale, double slowScale, double memoryOnset) noexcept;

// Fills every field of params but arModeFrom, arModeTo, arModeMix and active, and the
// values the detectors are handed.
void deriveCoefficients (const OptoModel& model, const CoefficientInputs& in, GainComputerParams& params,
                         DetectorHandover& detector) noexcept;

// Linear make-up loss of the cell (only Classic has one).
float cellStaticGain (const OptoModel& model, float logRatio, const CharacterBlend& character) noexcept;
