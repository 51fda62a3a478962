#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

// What turns the plug-in's parameters into the engine's settings record: the mode table and
// the amount law. The record itself belongs to the engine.

// One row of the mode table. "Mid" is the value at amount 50 %, "Full" at 100 %.
struct ModeTuning
{
    float thresholdMid, thresholdFull;
    float ratioMid, ratioFull;
    float gainMid, gainFull;
    float attack;  // ms
    float release; // s
    int32_t arMode;
    float cell;
    float drive;
    float scHpf;   // Hz
    float scTilt;  // dB
    int32_t stereoMode;
    float toneLowHz, toneHighHz;
};

inline constexpr int numModes = 10;
extern const ModeTuning modeTunings[numModes];

EngineSettings makeEngineSettings (int mode, float amount, float mix, float gain, float toneLow, float toneHigh,
                                   int character, int os, bool autoGain, float headroom, int unitSerial,
                                   int tolerance, bool bypass);
