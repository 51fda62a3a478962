#pragma once

#include "engine/EngineSettings.h"
#include "engine/Biquad.h"
#include "engine/CharacterChain.h"
#include "engine/DelayLine.h"
#include "engine/GainUpsampler.h"
#include "engine/NoiseFloor.h"
#include "engine/OptoCell.h"
#include "engine/OutputMixer.h"
#include "engine/OversamplingStage.h"
#include "engine/Ramps.h"
#include "engine/SidechainFilter.h"
#include "engine/StereoMatrix.h"
#include "engine/ToneEq.h"
#include "engine/UnitTolerance.h"

#include <cstdint>
#include <vector>

// Attack/release timing handed to the opto cell, derived from a settings record.
struct DetectorTiming
{
    int32_t arMode = 2;
    float attack = 10.0f;  // ms
    float release = 0.4f;  // s
};

DetectorTiming makeDetectorTiming (const EngineSettings& settings);

// Replaces every non-finite float field of `incoming` with the field of `lastGood`, so a damaged
// project or a broken automation lane never reaches a ramp, a filter or the output.
EngineSettings withFiniteFields (const EngineSettings& incoming, const EngineSettings& lastGood);

// The opto levelling engine: detector and gain computer at the host rate, the colour chain at
// 1x..16x, then tone, mixing, auto gain, bypass and meters at the host rate again.
// Processes one or two channels in place; sizes everything in prepare, allocates nothing after.
class OptoEngine
{
public:
    OptoEngine();
    ~OptoEngine();

    OptoEngine (const OptoEngine&) = delete;
    OptoEngine& operator= (const OptoEngine&) = delete;

    void prepare (double sampleRate, int32_t maxBlock, int32_t numChannels, const EngineSettings& settings);
    void update (const EngineSettings& settings);
    void process (float* const* channels, int32_t numChannels, int32_t numSamples,
                  const float* const* sidechain, int32_t sidechainChannels);
    int32_t getLatencySamples() const;

    // Meters of the last processed block.
    float inputRms = 0.0f;
    float outputRms = 0.0f;
    float gainReductionDb = 0.0f;
    float detectorRms = 0.0f;

    // Read-only views for tests and the benchmark.
    int32_t getRunningFactor() const { return runningFactor; }
    bool isSwitchPending() const { return switchPending; }
    float getSwitchFade() const { return switchFade; }
    double getAutoGainDb() const { return autoGainState; }
    bool isDryOversamplerRunning() const { return dryPrimed; }
    int32_t getActiveSlot() const { return activeSlot; }
    bool isCharacterCrossfadeRunning() const { return crossfadeRunning; }
    const EngineSettings& getSettings() const { return settings; }
    // Bytes of scratch buffers this engine holds (its oversamplers not included).
    size_t getScratchBytes() const { return scratch.capacity() * sizeof (float); }

private:
    struct ColourContext
    {
        int32_t channels = 1;
        int32_t length = 0;       // oversampled samples per channel
        float headroom = 1.0f;
        float drive = 0.0f;
        bool midSide = false;
        float levelRatio = 1.0f;
        float driveWeight = 1.0f;
    };

    void reset();
    void applyUnitTolerance (const EngineSettings& s);
    void beginCharacterCrossfade();
    void switchOversampling (int32_t k);
    void processSubBlock (float* const* channels, int32_t n, int32_t pos, int32_t len,
                          const float* const* sidechain, int32_t scCount);
    void processCore (float* const* main, int32_t n, int32_t pos, int32_t len,
                      const float* const* sidechain, int32_t scCount, bool& midSide);
    void processCharacterState (const ColourContext& context, CharacterState& state, float* const* block);
    void processColourFilters (bool pre, float* const* block, int32_t n, int32_t len);
    void processPostFilters (float* const* main, int32_t n, int32_t len);
    void processOutputStage (float* const* main, int32_t n, int32_t len, bool midSide);
    void primeDryOversampler (int32_t k);
    void sizeScratch();

    static constexpr int32_t numFactorIndices = 5;
    static constexpr int32_t ringSize = 256;

    double sampleRate = 48000.0;
    int32_t numChannels = 2;
    int32_t maxBlock = 512;
    bool prepared = false;
    EngineSettings settings;

    OversamplingStage wetOversampling;
    OversamplingStage dryOversampling;
    CharacterState characterStates[numFactorIndices][2];
    int32_t runningFactor = 0;
    int32_t targetFactor = 0;
    bool switchPending = false;
    float switchFade = 1.0f;
    float switchFadeOutStep = 0.0f;
    float switchFadeInStep = 0.0f;

    int32_t characterCurrent = 0;
    int32_t characterNext = 0;
    int32_t characterPending = 0;
    int32_t crossfadeLength = 1;
    int32_t crossfadePosition = 1;
    int32_t activeSlot = 0;
    int32_t blockCharacterFrom = 0;
    int32_t blockCharacterTo = 0;
    bool crossfadeRunning = false;

    LinearRamp driveRamp;
    GainRamp headroomRamp;
    float subBlockDrive = 0.0f;
    float subBlockHeadroom = 1.0f;

    BiquadSection detectorShelf[2];
    CouplingHighPass couplingIn[2];
    CouplingHighPass couplingOut[2];
    CouplingHighPass couplingDry[2];
    TransformerModel colourFilters[2][4];
    bool colourPreActive = false;
    ToneEq toneEq;
    TransformerModel detectorTransformers[2][2];

    LinearRamp extScBlend;
    bool extScSnap = true;
    SidechainFilter sidechainFilter;
    StereoMatrix stereoMatrix;
    OptoCell optoCell;
    GainUpsampler gainUpsamplers[2];
    GainUpsampler sideUpsampler;

    LinearRamp listenRamp;
    DelayLine listenDelay[2];
    DelayLine cleanDryDelay[2];
    DelayLine gainDelay[2];
    DelayLine sideDelay;

    float trimCacheValue = 1.0f;
    float trimCacheReciprocal = 1.0f;
    std::vector<float> dryRing[2];
    int32_t ringPosition = 0;
    bool dryPrimed = false;
    int32_t dryHold = 0;
    int32_t dryHoldLength = 0;

    GainRamp inTrimRamp;
    GainRamp outTrimRamp;
    GainRamp makeupRamp;
    LinearRamp gainOnRamp;
    LinearRamp bypassRamp;
    OutputMixer outputMixer;

    double autoGainCoef = 0.0;
    double autoGainState = 0.0;
    bool autoGainOn = false;

    NoiseFloor noiseFloor;
    DetectorTiming detectorTiming;
    UnitTolerance unitTolerance {};

    // One allocation holds every scratch buffer; the pointers below are views into it.
    std::vector<float> scratch;
    struct ChannelScratch
    {
        float* cleanDry = nullptr;
        float* colouredDry = nullptr;
        float* feed = nullptr;
        float* gain = nullptr;
        float* combined = nullptr;
        float* delayedGain = nullptr;
        float* sidechainCopy = nullptr;
        float* detector = nullptr;
        float* listen = nullptr;
        float* crossfadeCopy = nullptr;
        float* oversampledGain = nullptr;
        float* oversampledCopy = nullptr;
    } perChannel[2];
    float* trimValues = nullptr;
    float* makeupValues = nullptr;
    float* trimReciprocal = nullptr;
    float* midSideAmount = nullptr;
    float* sideTerm = nullptr;
    float* deltaSide = nullptr;
    float* linkAmount = nullptr;
    float* cellStaticGain = nullptr;
    float* oversampledSide = nullptr;
    float* characterCurve = nullptr;

    double inputSum = 0.0;
    double outputSum = 0.0;
    double detectorSum = 0.0;
    float minGain = 1.0f;
};
