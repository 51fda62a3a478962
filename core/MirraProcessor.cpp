/*
 * Connects the host to OptoEngine. The constructor caches each parameter's atomic value. Every
 * audio block reads those into EngineSettings, updates the engine, runs it in place on up to two
 * main channels with an optional sidechain, and stores meter levels for other threads. A latency
 * change found on the audio thread waits in pendingLatency until a message-thread timer tells the
 * host; prepareToPlay tells it at once. Programs, saved state and the per-block MIDI and switch
 * handling go through the platform member.
 */
#include "core/MirraProcessor.h"

#include "core/FactoryPresets.h"
#include "core/ParameterLayout.h"
#include "online/Diagnostics.h"
#include "online/ProductInfo.h"

#include <cmath>

namespace
{
// The result floors at -100 dB, silence included. For example, rms 0.1 gives -20 dB, while 1e-6
// would give -120 and is clamped to -100.
float rmsToDb (float rms) { return rms > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (rms)) : -100.0f; }
} // namespace

int MirraProcessor::drawDefaultUnitSerial()
{
    juce::Random random;
    random.setSeedRandomly();
    // nextInt(9998) gives 0..9997, so the default serial lies in 2..9999. The function is static
    // because it runs in the initialiser list.
    return random.nextInt (9998) + 2;
}

MirraProcessor::MirraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, &undoManager, "MIRRA", sarvik::createParameterLayout (drawDefaultUnitSerial()))
{
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (sarvik::ids::bypass));
    // These are the live atomics the parameters write, so readEngineSettings needs no lookup per
    // block.
    modeValue = parameters.getRawParameterValue (sarvik::ids::mode);
    amountValue = parameters.getRawParameterValue (sarvik::ids::amount);
    toneLowValue = parameters.getRawParameterValue (sarvik::ids::toneLow);
    toneHighValue = parameters.getRawParameterValue (sarvik::ids::toneHigh);
    mixValue = parameters.getRawParameterValue (sarvik::ids::mix);
    gainValue = parameters.getRawParameterValue (sarvik::ids::gain);
    characterValue = parameters.getRawParameterValue (sarvik::ids::character);
    osValue = parameters.getRawParameterValue (sarvik::ids::os);
    autoGainValue = parameters.getRawParameterValue (sarvik::ids::autoGain);
    headroomValue = parameters.getRawParameterValue (sarvik::ids::headroom);
    unitSerialValue = parameters.getRawParameterValue (sarvik::ids::unitSerial);
    toleranceValue = parameters.getRawParameterValue (sarvik::ids::tolerance);
    // The timer polls about 30 times a second for a latency the audio thread left pending.
    latencyTimer.startTimer (33);
    tavrin::diagnostics::appendLogLine (juce::String (tavrin::online::productName) + " " + tavrin::online::productVersion
                                        + " opened (" + tavrin::diagnostics::formatName (*this) + ")");
}

// The timer is stopped in the body, before any member is destroyed, so no callback reaches a
// half-destroyed processor.
MirraProcessor::~MirraProcessor() { latencyTimer.stopTimer(); }

const juce::String MirraProcessor::getName() const { return "MIRRA-46"; }

EngineSettings MirraProcessor::readEngineSettings() const
{
    // Choice and int parameters are stored as floats and rounded here. Auto-gain counts as on at
    // 0.5 or above.
    return makeEngineSettings (juce::roundToInt (modeValue->load()), amountValue->load(), mixValue->load(),
                               gainValue->load(), toneLowValue->load(), toneHighValue->load(),
                               juce::roundToInt (characterValue->load()), juce::roundToInt (osValue->load()),
                               autoGainValue->load() >= 0.5f, headroomValue->load(),
                               juce::roundToInt (unitSerialValue->load()), juce::roundToInt (toleranceValue->load()),
                               bypassParameter->get());
}

tavrin::Snapshot MirraProcessor::siblingSnapshot (const juce::String& presetName) const
{
    // The mode is clamped so a stray value cannot index past modeNames.
    const int mode = juce::jlimit (0, numModes - 1, juce::roundToInt (modeValue->load()));
    auto snapshot = sarvik::siblingSnapshotFromSettings (readEngineSettings(), sarvik::modeNames()[mode], amountValue->load());
    sarvik::setSnapshotPreset (snapshot, presetName);
    return snapshot;
}

tavrin::Snapshot MirraProcessor::siblingSnapshot() const { return siblingSnapshot (platform.currentPresetName()); }

void MirraProcessor::publishLatency (int samples)
{
    // The value is stored before the host is told, so the audio thread compares against the newest
    // one.
    reportedLatency.store (samples);
    setLatencySamples (samples);
}

void MirraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A mono output gives 1 channel and stereo gives 2. A missing or empty output bus still
    // prepares one channel.
    int channels = 1;
    if (auto* out = getBus (false, 0); out != nullptr && out->getNumberOfChannels() > 0)
        channels = std::min (out->getNumberOfChannels(), 2);

    engine.prepare (sampleRate, std::max (maximumExpectedSamplesPerBlock, 1), channels, readEngineSettings());

    const int latency = engine.getLatencySamples();
    // Here the host is told directly, without waiting for the timer.
    if (latency != reportedLatency.load())
        publishLatency (latency);

    const auto setup = juce::String (juce::roundToInt (sampleRate)) + " Hz, up to " + juce::String (maximumExpectedSamplesPerBlock)
                       + " samples per block, " + juce::String (channels) + (channels == 1 ? " channel" : " channels")
                       + ", latency " + juce::String (latency) + " samples";
    // Repeated preparations with an unchanged set-up, such as "48000 Hz, up to 512 samples per
    // block, 2 channels, latency 0 samples", log only once.
    if (setup != loggedSetup)
    {
        loggedSetup = setup;
        tavrin::diagnostics::appendLogLine ("Prepared: " + setup);
    }

    // A latency left pending from earlier is dropped, since the current one has just been told.
    // The meters restart at silence.
    pendingLatency.store (-1);
    inputMeterDb.store (-100.0f);
    outputMeterDb.store (-100.0f);
    gainReductionMeterDb.store (0.0f);
}

void MirraProcessor::releaseResources() {}

void MirraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    platform.beginAudioBlock (buffer, midi, false);
    processInternal (buffer, false);
    // Only the unbypassed path runs the switch transition, and it runs after the engine, using the
    // engine's latency.
    platform.applySwitchTransition (buffer, engine.getLatencySamples(), sarvik::Platform::switchHoldMs);
}

void MirraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    platform.beginAudioBlock (buffer, midi, true);
    processInternal (buffer, true);
}

void MirraProcessor::processInternal (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    auto settings = readEngineSettings();
    // A host bypass arriving through processBlockBypassed forces the engine into bypass even when
    // the parameter is off.
    settings.bypass = settings.bypass || bypassed;
    engine.update (settings);

    const int latency = engine.getLatencySamples();
    // A waiting value is also refreshed. Say the latency is reported as 64, goes to 128, then
    // returns to 64 before the timer fires: the timer then finds 64 and ignores it. Without that
    // refresh, 128 would be published.
    if (latency != reportedLatency.load() || pendingLatency.load() >= 0)
        pendingLatency.store (latency);

    const auto* output = getBus (false, 0);
    // Only channels present on both the output bus and the buffer count, and the engine takes at
    // most two. With none, or an empty block, the buffer passes untouched and the meters keep
    // their last values.
    const int mainChannels = std::min (output != nullptr ? output->getNumberOfChannels() : 0, buffer.getNumChannels());
    const int engineChannels = std::min (mainChannels, 2);
    if (engineChannels < 1 || buffer.getNumSamples() < 1)
        return;

    const float* const* sidechain = nullptr;
    int sidechainChannels = 0;
    // The sidechain's channels sit further along in the same buffer. Its read pointers start at
    // the bus's first channel and are limited to the channels the buffer really has.
    if (const auto* sc = getBus (true, 1); sc != nullptr && sc->isEnabled() && sc->getNumberOfChannels() >= 1)
    {
        const int first = sc->getChannelIndexInProcessBlockBuffer (0);
        const int count = std::min (buffer.getNumChannels() - first, sc->getNumberOfChannels());
        if (count >= 1)
        {
            sidechain = buffer.getArrayOfReadPointers() + first;
            sidechainChannels = count;
        }
    }

    engine.process (buffer.getArrayOfWritePointers(), engineChannels, buffer.getNumSamples(), sidechain, sidechainChannels);

    // Meters are written only after a processed block, for other threads to read.
    inputMeterDb.store (rmsToDb (engine.inputRms));
    outputMeterDb.store (rmsToDb (engine.outputRms));
    gainReductionMeterDb.store (engine.gainReductionDb);
}

// This runs on the message thread, so the host is told outside the audio callback.
void MirraProcessor::LatencyTimer::timerCallback() { processor.publishPendingLatency(); }

void MirraProcessor::publishPendingLatency()
{
    // The exchange consumes the value, so each pending latency is published once; -1 means nothing
    // is pending.
    const int latency = pendingLatency.exchange (-1);
    if (latency >= 0 && latency != reportedLatency.load())
        publishLatency (latency);
}

bool MirraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The main output must be mono or stereo and the main input must match it. A sidechain may be
    // absent, disabled, mono or stereo.
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != out)
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto sc = layouts.inputBuses[1];
        if (! sc.isDisabled())
            return sc == juce::AudioChannelSet::mono() || sc == juce::AudioChannelSet::stereo();
    }
    return true;
}

double MirraProcessor::getTailLengthSeconds() const { return 0.0; }
bool MirraProcessor::acceptsMidi() const { return true; }
bool MirraProcessor::producesMidi() const { return false; }
juce::AudioProcessorParameter* MirraProcessor::getBypassParameter() const { return bypassParameter; }
bool MirraProcessor::hasEditor() const { return true; }

// There is one program per factory preset, and programName calls index 0 "Default".
int MirraProcessor::getNumPrograms() { return (int) sarvik::factoryPresets().size(); }
int MirraProcessor::getCurrentProgram() { return platform.getCurrentProgram(); }
void MirraProcessor::setCurrentProgram (int index) { platform.setCurrentProgram (index); }

const juce::String MirraProcessor::getProgramName (int index) { return sarvik::programName (index); }
// Renames are ignored.
void MirraProcessor::changeProgramName (int, const juce::String&) {}

void MirraProcessor::getStateInformation (juce::MemoryBlock& destData) { platform.getState (destData); }
void MirraProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }
// A refused state leaves the settings unchanged and logs the state's size.
bool MirraProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (platform.setState (data, sizeInBytes))
        return true;
    tavrin::diagnostics::appendLogLine ("A project state of " + juce::String (sizeInBytes) + " bytes was refused; the settings stay as they were");
    return false;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MirraProcessor(); }
