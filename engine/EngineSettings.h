#pragma once

#include <cstdint>

// The one record through which the opto engine is configured. Plain data: the engine reads
// it on the audio thread and compares it field by field.
struct EngineSettings
{
    float inTrim = 0.0f;     // dB
    float outTrim = 0.0f;    // dB
    float gain = 0.0f;       // dB, make-up
    float mix = 1.0f;        // 0..1
    float dry = -48.0f;      // dB
    bool delta = false;
    bool autoGain = false;
    bool extSc = false;
    bool bypass = false;
    int32_t noise = 0;
    int32_t os = 1;          // 0 = 1x, 1 = 2x, 2 = 4x, 3 = 8x
    float scHpf = 0.0f;      // Hz
    float scTilt = 0.0f;     // dB
    int32_t scBand = 0;
    int32_t stereoMode = 1;
    float linkAmt = 1.0f;    // 0..1
    bool scListen = false;
    int32_t arMode = 2;
    float attack = 10.0f;    // ms
    float release = 0.4f;    // s
    bool arStep = true;
    int32_t unitSerial = 1;
    int32_t tolerance = 1;   // 0 Off, 1 Light, 2 Vintage
    float threshold = 20.0f; // dB
    float ratio = 3.0f;
    float cell = 0.5f;
    float drive = 0.0f;
    int32_t character = 0;   // 0 Classic, 1 Punch, 2 Silk, 3 Air
    float headroom = 18.0f;  // dBu at 0 dBFS
    float toneLowDb = 0.0f;
    float toneHighDb = 0.0f;
    float toneLowHz = 100.0f;
    float toneHighHz = 10000.0f;
};
