/*
 * Checks the fitted opto model, both as spot values of its constants table and through the
 * functions that turn user settings into engine coefficients, against reference numbers from
 * fixtures/OptoReference.h. The references are doubles and the engine stores floats, so derived
 * values are compared relatively through expectClose. Entries read straight from the table, or
 * reached by clamping, are compared exactly. inputsFor builds inputs for one of three mode presets
 * and derive runs the whole derivation, so most pieces are checked both alone and as the full
 * derivation hands them on.
 */
#include "engine/OptoModel.h"

#include "fixtures/OptoReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every test reads the same fitted model through this reference.
const OptoModel& model = fittedOptoModel;

// Relative closeness for values derived in double and stored as float.
void expectClose (double expected, double actual, double relative, const char* what)
{
    // The margin is |expected| × relative plus 1e-9, so an expected 0 still gets a tiny absolute
    // margin; for example, 170.9 at 1e-5 allows about 0.0017.
    EXPECT_NEAR (actual, expected, std::abs (expected) * relative + 1.0e-9) << what;
}

void expectRatioCurve (const double* expected, const RatioCurve& rc)
{
    // The field order must match the reference array's layout; a swapped pair would compare the
    // wrong numbers.
    const float actual[] = { rc.slope, rc.knee, rc.curvature, rc.thresholdOffset, rc.staticGainDb, rc.attackScale };
    const char* names[] = { "slope", "knee", "curvature", "thresholdOffset", "staticGainDb", "attackScale" };
    for (int i = 0; i < 6; ++i)
        expectClose (expected[i], actual[i], 2.0e-6, names[i]);
}

void expectTiming (const double* expected, const OptoTiming& t)
{
    // Thirteen fields in the reference array's order; index 7 is releaseSpeed, which
    // TimingPerModeMatchesReference checks by position.
    const float actual[] = { t.attackCoef, t.maxAttackStep, t.releaseStep, t.dischargeStep, t.tailWeight,
                             t.tailCoef, t.tailFloor, t.releaseSpeed, t.attackSpeedUp, t.detectorAttackScale,
                             t.letThrough, t.letThroughDepthInv, t.letThroughGapInv };
    const char* names[] = { "attackCoef", "maxAttackStep", "releaseStep", "dischargeStep", "tailWeight",
                            "tailCoef", "tailFloor", "releaseSpeed", "attackSpeedUp", "detectorAttackScale",
                            "letThrough", "letThroughDepthInv", "letThroughGapInv" };
    for (int i = 0; i < 13; ++i)
        expectClose (expected[i], actual[i], 1.0e-5, names[i]);
}

void expectCellParams (const double* expected, const CellParams& c)
{
    // Ten fields in the reference array's order.
    const float actual[] = { c.fastAttackRate, c.sensitivityBoost, c.fastReleaseRate, c.slowAttackRate,
                             c.slowReleaseRate, c.slowShare, c.slowCoupling, c.memoryChargeCoef,
                             c.memoryDischargeCoef, c.memoryAmount };
    const char* names[] = { "fastAttackRate", "sensitivityBoost", "fastReleaseRate", "slowAttackRate",
                            "slowReleaseRate", "slowShare", "slowCoupling", "memoryChargeCoef",
                            "memoryDischargeCoef", "memoryAmount" };
    for (int i = 0; i < 10; ++i)
        expectClose (expected[i], actual[i], 1.0e-5, names[i]);
}

// One mode preset: threshold, ratio, attack in ms, release in s, ar mode and cell value, with the
// reference timing array and the expected positions and thresholds.
struct ModeCase
{
    const char* name;
    float threshold, ratio, attack, release;
    int arMode;
    float cell;
    const double* timing;
    double attackPosition, releasePosition, levelThreshold, peakThreshold;
};

// The three modes at amount 50 %: the table's "Mid" threshold and ratio with the mode's timing.
const ModeCase modeCases[] = {
    { "Vox Lift", -4.0f, 3.0f, 10.0f, 0.4f, 2, 0.5f, optoReference::timingVoxLift, optoReference::attackPositionVoxLift,
      optoReference::releasePositionVoxLift, optoReference::levelThresholdVoxLift, optoReference::peakThresholdVoxLift },
    { "Drums", 2.0f, 4.0f, 3.0f, 0.15f, 1, 0.3f, optoReference::timingDrums, optoReference::attackPositionDrums,
      optoReference::releasePositionDrums, optoReference::levelThresholdDrums, optoReference::peakThresholdDrums },
    { "Master", 4.0f, 2.0f, 50.0f, 2.0f, 2, 0.2f, optoReference::timingMaster, optoReference::attackPositionMaster,
      optoReference::releasePositionMaster, optoReference::levelThresholdMaster, optoReference::peakThresholdMaster },
};

// Inputs at 48 kHz with ratio, attack and release as natural logs. The character is given as the
// same index twice with weight 1, one pure character; KneesPerCharacter blends two at 0.5.
CoefficientInputs inputsFor (const ModeCase& m, float headroom = 18.0f, int character = 0)
{
    CoefficientInputs in;
    in.sampleRate = 48000.0;
    in.logRatio = std::log (m.ratio);
    in.threshold = m.threshold;
    in.headroom = headroom;
    in.cell = m.cell;
    in.logAttack = std::log (m.attack);
    in.logRelease = std::log (m.release);
    in.character = { character, character, 1.0f };
    in.arModeTo = m.arMode;
    return in;
}

// Runs the full derivation and returns only the gain computer parameters; the detector handover is
// dropped.
GainComputerParams derive (const CoefficientInputs& in)
{
    GainComputerParams p;
    DetectorHandover d;
    deriveCoefficients (model, in, p, d);
    return p;
}
} // namespace

// Exact float equality, so each literal must round to the same float as its table entry.
TEST (OptoModel, TableHoldsTheFittedConstants)
{
    // Spot checks at every group's edges: a shifted entry moves one of these.
    const std::pair<int, float> entries[] = {
        { 0, 0.0f },          { 1, -6.32266f },   { 13, -8.651743e-05f }, { 18, 1.09004f },  { 19, 2.0f },
        { 22, 10.0f },        { 26, 0.937843f },  { 33, 0.0002512146f },  { 38, 2.9335f },   { 39, 40.4f },
        { 44, -1.1932f },     { 49, 1.14788f },   { 50, 1.1681f },        { 60, 20.706f },   { 61, 0.05f },
        { 71, 15.1877f },     { 72, 100000.0f },  { 82, 140.0f },         { 83, 2300.27f },  { 93, 0.3f },
        { 95, 0.5f },         { 96, 0.0341912f }, { 106, 13.4691f },      { 117, 1.72582f }, { 123, 6.46448f },
        { 126, 1.02054f },    { 135, 1.17567f },  { 137, 1.0f },          { 139, 7.34758f }, { 141, 0.927994f },
        { 147, 0.25913f },    { 151, 1.0f },      { 153, 0.6f },          { 158, 1.3f },     { 166, 0.0f },
        { 169, 0.6f },        { 174, 6.0f },      { 176, 1.0f },          { 179, 0.0f },     { 180, 2.0f },
    };
    for (const auto& [index, value] : entries)
        EXPECT_EQ (model[index], value) << "model[" << index << "]";
}

TEST (OptoModel, RatioCurveMatchesReferenceAndBreakpoints)
{
    expectRatioCurve (optoReference::ratioCurve3, ratioCurve (model, 3.0f));
    expectRatioCurve (optoReference::ratioCurve5, ratioCurve (model, 5.0f));

    // The breakpoints give their rows exactly; out of range and NaN are limited.
    const float breakpoints[] = { 2.0f, 4.0f, 6.0f, 10.0f };
    // At each breakpoint ratio the curve must return table row i itself, with no interpolation
    // rounding.
    for (int i = 0; i < 4; ++i)
    {
        const RatioCurve rc = ratioCurve (model, breakpoints[i]);
        EXPECT_EQ (rc.slope, model[opto::ratioSlope + i]);
        EXPECT_EQ (rc.knee, model[opto::ratioKneeDb + i]);
        EXPECT_EQ (rc.thresholdOffset, model[opto::ratioThresholdOffsetDb + i]);
        EXPECT_EQ (rc.staticGainDb, model[opto::ratioStaticGainDb + i]);
    }
    // Ratios below 2 give the ratio-2 row, ratios above 10 the ratio-10 row, and NaN is treated as
    // ratio 4.
    EXPECT_EQ (ratioCurve (model, 1.0f).slope, ratioCurve (model, 2.0f).slope);
    EXPECT_EQ (ratioCurve (model, 20.0f).slope, ratioCurve (model, 10.0f).slope);
    EXPECT_EQ (ratioCurve (model, std::nanf ("")).slope, ratioCurve (model, 4.0f).slope);
    EXPECT_GE (ratioCurve (model, 10.0f).curvature, 0.0f); // -0.0023 in the table
}

// The 11 entries are indexed by position 0 to 10.
TEST (OptoModel, CurveAtIsGeometricBetweenPositiveEntries)
{
    const float table[] = { 1, 2, 4, 8, 16, 32, 64, 0, 10, 20, 40 };
    // Between 2 and 4 at position 1.5 the result is the geometric mean, sqrt(2·4) = 2√2.
    EXPECT_NEAR (curveAt (table, 1.5), 2.0 * std::sqrt (2.0), 1e-12);
    EXPECT_NEAR (curveAt (table, 6.5), 32.0, 1e-12); // 64 -> 0 is linear
    // Positions at or past 10 give the last entry and negative ones the first; NaN yields 32 here,
    // a finite in-range value.
    EXPECT_EQ (curveAt (table, 10.0), 40.0);
    EXPECT_EQ (curveAt (table, 25.0), 40.0);
    EXPECT_EQ (curveAt (table, -3.0), 1.0);
    EXPECT_NEAR (curveAt (table, std::nan ("")), 32.0, 1e-12);
}

// For each preset, the attack and release positions and the timing must match the reference, both
// from makeOptoTiming directly and through the full derivation.
TEST (OptoModel, TimingPerModeMatchesReference)
{
    for (const auto& m : modeCases)
    {
        SCOPED_TRACE (m.name);
        EXPECT_NEAR (attackPosition (model, m.attack).position, m.attackPosition, 1e-9);
        EXPECT_NEAR (releasePosition (m.release), m.releasePosition, 1e-9);
        const RatioCurve rc = ratioCurve (model, m.ratio);
        // The boolean is true only for ar mode 1, the Drums preset, and the ratio curve's
        // attackScale is passed in.
        const OptoTiming t = makeOptoTiming (model, m.attack, m.release, 48000.0, 1.0, m.arMode == 1, rc.attackScale);
        expectTiming (m.timing, t);
        // The full derivation hands the same timing on.
        expectTiming (m.timing, derive (inputsFor (m)).timing);
    }
    // The figures the tuning was checked against.
    EXPECT_NEAR (optoReference::attackPositionVoxLift, 5.91, 0.005);
    EXPECT_NEAR (optoReference::timingVoxLift[7], 170.9, 0.05);
}

TEST (OptoModel, TimingAtTheEndsOfTheAttackAndReleaseRanges)
{
    // 1.1681 and 20.706 are model entries 50 and 60 in the spot-check list.
    const OptoTiming base = makeOptoTiming (model, 1.1681, 0.4, 48000.0, 1.0, false, 1.0);

    // 1 ms lies below the shortest fitted attack: position 2, sped up by 1 / 1.1681.
    const OptoTiming fast = makeOptoTiming (model, 1.0, 0.4, 48000.0, 1.0, false, 1.0);
    // The speed-up is about 0.856, while the coefficient stays that of the shortest fitted attack.
    EXPECT_NEAR (fast.attackSpeedUp, 1.0 / 1.1681, 1e-6);
    EXPECT_EQ (fast.attackCoef, base.attackCoef);

    // 50 ms lies past the longest: everything of the attack slows by 50 / 20.706.
    const double excess = 50.0 / 20.706;
    const OptoTiming top = makeOptoTiming (model, 20.706, 0.4, 48000.0, 1.0, false, 1.0);
    const OptoTiming slow = makeOptoTiming (model, 50.0, 0.4, 48000.0, 1.0, false, 1.0);
    EXPECT_NEAR (slow.detectorAttackScale, top.detectorAttackScale * excess, 1e-4);
    EXPECT_NEAR (slow.maxAttackStep, top.maxAttackStep / excess, 1e-9);
    EXPECT_NEAR (std::log (1.0 - top.attackCoef) / std::log (1.0 - slow.attackCoef), excess, 1e-3);
    EXPECT_EQ (slow.attackSpeedUp, 1.0f);

    // Release: 0.05 s is position 0, 10 s position 10 (a factor of 200 on a log scale).
    EXPECT_EQ (releasePosition (0.05f), 0.0);
    EXPECT_EQ (releasePosition (0.01), 0.0);
    EXPECT_NEAR (releasePosition (10.0), 10.0, 1e-12);
    EXPECT_NEAR (releasePosition (0.4), 3.92, 0.005);
    // A NaN release is treated as 0.4 s and a NaN attack as 10 ms; attacks of 1 ms and 50 ms land
    // on positions 2 and 10.
    EXPECT_NEAR (releasePosition (std::nan ("")), releasePosition (0.4), 1e-12);
    EXPECT_EQ (attackPosition (model, 1.0).position, 2.0);
    EXPECT_EQ (attackPosition (model, 50.0).position, 10.0);
    EXPECT_EQ (attackPosition (model, std::nan ("")).position, attackPosition (model, 10.0).position);

    // The tail fades in from position 9.
    const auto releaseSpeed = [] (double s) { return makeOptoTiming (model, 10.0, s, 48000.0, 1.0, true, 1.0).releaseSpeed; };
    EXPECT_NEAR (releaseSpeed (0.05), model[83] * model[127] * model[126], 0.01);
    EXPECT_NEAR (releaseSpeed (10.0), model[93] * model[137] * model[126], 1e-5);
    EXPECT_EQ (releaseSpeed (0.01), releaseSpeed (0.05));
    // The tail weight is 1 at 10 s and 0 at 2 s, whose position of about 6.96 lies below 9.
    EXPECT_EQ (makeOptoTiming (model, 10.0, 10.0, 48000.0, 1.0, false, 1.0).tailWeight, 1.0f);
    EXPECT_EQ (makeOptoTiming (model, 10.0, 2.0, 48000.0, 1.0, false, 1.0).tailWeight, 0.0f);

    // Nonsense inputs fall back instead of spreading NaN.
    const OptoTiming odd = makeOptoTiming (model, std::nan (""), std::nan (""), -1.0, 0.0, false, std::nan (""));
    const OptoTiming sane = makeOptoTiming (model, 10.0, 0.4, 48000.0, 1.0, false, 1.0);
    EXPECT_EQ (odd.attackCoef, sane.attackCoef);
    EXPECT_EQ (odd.releaseStep, sane.releaseStep);
}

// The 30 ms attack lies past the longest fitted attack, and the 8 s release sits at position 10·ln
// 160 / ln 200 ≈ 9.58. That is between 9 and 10, so the tail weight must be strictly between 0 and
// 1.
TEST (OptoModel, TimingWithACharacterTimeScaleAndTheReleaseTail)
{
    CoefficientInputs in;
    in.sampleRate = 48000.0;
    in.logRatio = std::log (7.0f);
    in.threshold = -10.0f;
    in.cell = 0.8f;
    in.logAttack = std::log (30.0f);
    in.logRelease = std::log (8.0f);
    in.character = { 2, 2, 1.0f };
    in.arModeTo = 2;
    const OptoTiming t = derive (in).timing;
    expectTiming (optoReference::timingSilkLongTail, t);
    EXPECT_GT (t.tailWeight, 0.0f);
    EXPECT_LT (t.tailWeight, 1.0f);
}

// At 18 dB of headroom both thresholds match the reference; at 24 dB both are 6 dB lower, within
// float rounding.
TEST (OptoModel, ThresholdsFollowHeadroomDecibelForDecibel)
{
    for (const auto& m : modeCases)
    {
        SCOPED_TRACE (m.name);
        const GainComputerParams at18 = derive (inputsFor (m, 18.0f));
        expectClose (m.levelThreshold, at18.levelThreshold, 1e-6, "levelThreshold");
        expectClose (m.peakThreshold, at18.peakThreshold, 1e-6, "peakThreshold");

        const GainComputerParams at24 = derive (inputsFor (m, 24.0f));
        EXPECT_FLOAT_EQ (at24.levelThreshold, at18.levelThreshold - 6.0f);
        EXPECT_FLOAT_EQ (at24.peakThreshold, at18.peakThreshold - 6.0f);
    }
}

TEST (OptoModel, KneesPerCharacter)
{
    const double* expected[] = { optoReference::kneesClassic, optoReference::kneesPunch, optoReference::kneesSilk,
                                 optoReference::kneesAir };
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (c);
        // The first preset, Vox Lift, with characters 0 to 3 in turn.
        const GainComputerParams p = derive (inputsFor (modeCases[0], 18.0f, c));
        expectClose (expected[c][0], p.levelKnee, 2e-6, "levelKnee");
        expectClose (expected[c][1], p.peakKnee, 2e-6, "peakKnee");
        // The stored inverse must equal 1/knee within four float ULPs, the EXPECT_FLOAT_EQ margin.
        EXPECT_FLOAT_EQ (p.levelKneeInv, 1.0f / p.levelKnee);
    }

    // Halfway from Classic to Silk adds half of Silk's 6 dB.
    CoefficientInputs in = inputsFor (modeCases[0]);
    // Characters 0 and 2 blended at weight 0.5.
    in.character = { 0, 2, 0.5f };
    EXPECT_NEAR (derive (in).levelKnee, optoReference::kneesClassic[0] + 3.0, 1e-5);
}

TEST (OptoModel, CellParamsForClassicAndSilk)
{
    expectCellParams (optoReference::cellParamsClassic, derive (inputsFor (modeCases[0], 18.0f, 0)).cell);
    expectCellParams (optoReference::cellParamsSilk, derive (inputsFor (modeCases[0], 18.0f, 2)).cell);

    // A cell value of 0 has no slow part and no memory; memory starts above 0.5 for Classic.
    const CellParams none = makeCellParams (model, 48000.0, 0.0, 1.0, 1.0, 1.0, 0.5);
    EXPECT_EQ (none.slowShare, 0.0f);
    EXPECT_EQ (none.memoryAmount, 0.0f);
    EXPECT_EQ (makeCellParams (model, 48000.0, 0.5, 1.0, 1.0, 1.0, 0.5).memoryAmount, 0.0f);
    EXPECT_GT (makeCellParams (model, 48000.0, 0.6, 1.0, 1.0, 1.0, 0.5).memoryAmount, 0.0f);
}

TEST (OptoModel, StaticGainOnlyForClassic)
{
    // Static gain in dB for a ratio and one pure character.
    const auto gainDb = [] (float ratio, int character) {
        return 20.0 * std::log10 (cellStaticGain (model, std::log (ratio), { character, character, 1.0f }));
    };
    EXPECT_NEAR (gainDb (2.0f, 0), optoReference::classicStaticGainDbAtRatio2, 1e-5);
    // Also pins the reference itself at about -0.0515 dB for ratio 2.
    EXPECT_NEAR (gainDb (2.0f, 0), -0.0515, 1e-5);
    EXPECT_NEAR (gainDb (10.0f, 0), optoReference::classicStaticGainDbAtRatio10, 1e-5);
    // Characters 1 to 3 give exactly unity gain at every tested ratio.
    for (int c = 1; c < 4; ++c)
        for (float ratio : { 2.0f, 3.0f, 10.0f })
            EXPECT_EQ (cellStaticGain (model, std::log (ratio), { c, c, 1.0f }), 1.0f);

    // The derivation stores the same value.
    EXPECT_EQ (derive (inputsFor (modeCases[2])).staticGain, cellStaticGain (model, std::log (2.0f), { 0, 0, 1.0f }));
}

TEST (OptoModel, NegativeHalfOffsetFollowsTheLevelThreshold)
{
    GainComputerParams p;
    DetectorHandover d;
    deriveCoefficients (model, inputsFor (modeCases[0]), p, d);
    // negOffset is the linear amplitude of model[1] + levelThreshold dB; with model[1] at
    // -6.32266, it sits about 6.3 dB below the level threshold.
    EXPECT_NEAR (d.negOffset, std::pow (10.0, (model[1] + p.levelThreshold) / 20.0), 1e-6);
    EXPECT_EQ (d.releaseRateDb, p.timing.releaseSpeed);
    // The handover holds the detector attack scale as a double, widened from the float in timing.
    EXPECT_EQ (d.attackScale, static_cast<double> (p.timing.detectorAttackScale));
}
