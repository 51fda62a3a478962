/*
 * Holds the ten-row mode table and maps the plug-in's parameter values to an engine settings
 * record. The mode picks a row, the amount drives threshold, ratio and makeup along a two-segment
 * law through that row, and every other field is passed straight through, copied from the row or
 * fixed.
 */
#include "core/EngineSettings.h"

#include <algorithm>
#include <cmath>

// clang-format off
const ModeTuning modeTunings[numModes] = {
    //  thrMid thrFull ratMid ratFull gainMid gainFull attack release ar cell  drive hpf  tilt st  lowHz  highHz
    {  -4.0f, -16.0f, 3.0f, 5.0f, 4.1f, 11.8f, 10.0f, 0.4f,  2, 0.5f, 1.0f, 80.0f,  0.0f, 1, 100.0f, 10000.0f }, // Vox Lift
    {  -6.0f, -18.0f, 4.0f, 7.0f, 5.4f, 12.9f,  5.0f, 0.25f, 1, 0.5f, 1.5f, 100.0f, -1.0f, 1, 200.0f, 8000.0f },  // Vox Close
    {   0.0f, -10.0f, 2.0f, 3.0f, 0.8f,  3.0f, 30.0f, 1.2f,  2, 0.6f, 0.5f, 60.0f,  0.0f, 1, 60.0f,  12000.0f }, // Bus Glue
    {   0.0f, -10.0f, 2.0f, 3.0f, 0.5f,  2.5f, 30.0f, 1.2f,  2, 0.6f, 0.5f, 60.0f,  0.0f, 3, 60.0f,  16000.0f }, // Bus Wide
    {   2.0f, -12.0f, 4.0f, 8.0f, 1.6f,  5.5f,  3.0f, 0.15f, 1, 0.3f, 2.0f, 80.0f,  1.0f, 1, 60.0f,  10000.0f }, // Drums
    {  -2.0f, -14.0f, 4.0f, 8.0f, 1.5f,  5.5f,  8.0f, 0.3f,  2, 0.4f, 1.5f, 0.0f,   0.0f, 1, 60.0f,  5000.0f },  // Bass
    {  -2.0f, -12.0f, 3.0f, 5.0f, 2.0f,  5.0f, 15.0f, 0.6f,  2, 0.5f, 1.0f, 60.0f,  0.0f, 1, 100.0f, 8000.0f },  // Keys
    {  -2.0f, -12.0f, 3.0f, 5.0f, 2.0f,  5.0f, 12.0f, 0.5f,  2, 0.5f, 1.5f, 80.0f,  0.0f, 3, 150.0f, 5000.0f },  // Gtr Wide
    {  -4.0f, -14.0f, 3.0f, 5.0f, 2.5f,  6.0f,  5.0f, 0.4f,  1, 0.5f, 0.5f, 100.0f, 1.0f, 1, 150.0f, 10000.0f }, // Acoustic
    {   4.0f,  -4.0f, 2.0f, 2.5f, 1.0f,  2.5f, 50.0f, 2.0f,  2, 0.2f, 0.3f, 40.0f,  0.0f, 1, 60.0f,  16000.0f }, // Master
};
// clang-format on

EngineSettings makeEngineSettings (int mode, float amount, float mix, float gain, float toneLow, float toneHigh,
                                   int character, int os, bool autoGain, float headroom, int unitSerial,
                                   int tolerance, bool bypass)
{
    // An out-of-range mode takes the nearest row, e.g. 12 gives row 9 and -1 gives row 0.
    const ModeTuning& row = modeTunings[std::clamp (mode, 0, numModes - 1)];

    // The amount law, in 32-bit float throughout (the 0.005 test compares floats, not doubles).
    float threshold = 20.0f, ratio = 2.0f, makeup = 0.0f;
    // A negative or NaN amount fails the test below and keeps threshold 20, ratio 2 and makeup 0.
    float a = amount / 100.0f;
    if (a >= 0.0f)
    {
        a = std::min (a, 1.0f);
        // Lower half, e.g. Vox Lift at amount 25: l = 0.5, threshold 10 - 7 = 3, ratio 2 *
        // sqrt(1.5), about 2.45, makeup 2.05.
        if (a < 0.5f)
        {
            const float l = 2.0f * a;
            // Below 0.5 % the threshold stays at 20; at l = 1 the formula reaches thresholdMid,
            // meeting the upper half.
            threshold = a < 0.005f ? 20.0f : (row.thresholdMid + 14.0f) - 14.0f * l;
            ratio = 2.0f * std::pow (row.ratioMid / 2.0f, l);
            makeup = row.gainMid * l;
        }
        else
        {
            // Upper half, e.g. Vox Lift at amount 75: v = 0.5, threshold -10, ratio 3 * sqrt(5/3),
            // about 3.87, makeup 7.95; amounts above 100 stop at the Full values.
            const float v = 2.0f * (a - 0.5f);
            threshold = row.thresholdMid + (row.thresholdFull - row.thresholdMid) * v;
            // The ratio is interpolated geometrically, so each step of amount multiplies it by the
            // same factor.
            ratio = row.ratioMid * std::pow (row.ratioFull / row.ratioMid, v);
            makeup = row.gainMid + (row.gainFull - row.gainMid) * v;
        }
    }

    EngineSettings s;
    s.inTrim = 0.0f;
    s.outTrim = gain;
    s.gain = makeup;
    // Mix arrives in percent and the record wants a fraction, e.g. 50 becomes 0.5.
    s.mix = mix / 100.0f;
    s.dry = -48.0f;
    s.delta = false;
    s.autoGain = autoGain;
    s.extSc = false;
    s.bypass = bypass;
    s.noise = 0;
    s.os = os;
    // Side-chain filter, stereo mode, timing, cell, drive and tone corners all come from the mode
    // row alone.
    s.scHpf = row.scHpf;
    s.scTilt = row.scTilt;
    s.scBand = 0;
    s.stereoMode = row.stereoMode;
    s.linkAmt = 1.0f;
    s.scListen = false;
    s.arMode = row.arMode;
    s.attack = row.attack;
    s.release = row.release;
    s.arStep = false;
    s.unitSerial = unitSerial;
    s.tolerance = tolerance;
    s.threshold = threshold;
    s.ratio = ratio;
    s.cell = row.cell;
    s.drive = row.drive;
    s.character = character;
    s.headroom = headroom;
    s.toneLowDb = toneLow;
    s.toneHighDb = toneHigh;
    s.toneLowHz = row.toneLowHz;
    s.toneHighHz = row.toneHighHz;
    return s;
}
