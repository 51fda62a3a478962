/*
 * Keeps a map from MIDI controller numbers to parameter indexes that the audio thread and the
 * message thread share through atomics, with no lock. processMidi picks control changes out of
 * each block. handleController completes a waiting learn and parks the controller's value, tagged
 * with its generation, in pending. applyPending, on the message thread, takes each parked value of
 * its own generation and sets the bound parameter inside a host gesture. Learn, forget, clear and
 * save/restore all edit or serialise the same ccToParam array, and restore works by parameter ID.
 */
#include "core/MidiLearnMap.h"

#include "core/FloatTolerance.h"

namespace sarvik
{
namespace
{
// These are the tag and property names of the children that saveState writes and restoreState
// reads.
const juce::Identifier ccType { "CC" };
const juce::Identifier ccProperty { "cc" };
const juce::Identifier paramProperty { "param" };

// This bit is set in every parked entry so that none equals 0, the empty value. Generation 0 with
// controller value 0 parks as 0x100.
constexpr uint64_t waitingMarker = 0x100;

// For example, generation 2 with value 64 packs as 0x0000000200000140. Data is masked to 7 bits so
// it never reaches the marker bit.
uint64_t parked (uint32_t generation, int data) { return (uint64_t) generation << 32 | waitingMarker | (uint64_t) (data & 0x7f); }
uint32_t generationOf (uint64_t entry) { return (uint32_t) (entry >> 32); }

// For a ranged parameter the position goes to plain units, snaps to the range's step and comes
// back. With the ten-entry Mode choice (0..9, step 1), value 64 gives 64/127 ≈ 0.504, plain 4.54,
// snapped 5, returned 5/9 ≈ 0.556. Other parameters take the position unchanged.
float normalisedFor (juce::AudioProcessorParameter& parameter, float controllerValue)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
    if (ranged == nullptr)
        return controllerValue;
    const float plain = ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, controllerValue));
    return ranged->convertTo0to1 (ranged->getNormalisableRange().snapToLegalValue (plain));
}
} // namespace

MidiLearnMap::MidiLearnMap (juce::AudioProcessor& p) : processor (p)
{
    // Every controller starts unbound (-1) with nothing parked (0).
    for (int cc = 0; cc < numControllers; ++cc)
    {
        ccToParam[(size_t) cc].store (-1);
        pending[(size_t) cc].store (0);
    }
}

void MidiLearnMap::processMidi (const juce::MidiBuffer& midi, uint32_t generation)
{
    for (const auto metadata : midi)
    {
        // Only control changes (status 0xB0) carrying both data bytes pass. The channel nibble is
        // ignored, so all channels share one map.
        if (metadata.numBytes <= 2 || (metadata.data[0] & 0xF0) != 0xB0)
            continue;
        const int cc = metadata.data[1] & 0x7F;
        if (cc < firstModeController)
            handleController (cc, metadata.data[2] & 0x7F, generation);
    }
}

void MidiLearnMap::handleController (int cc, int data, uint32_t generation)
{
    if (learning.load() >= 0)
    {
        // The clear count is read before the learn is taken, so a clear that starts afterwards
        // shows up in the comparison below.
        const uint32_t clears = clearGeneration.load();
        // The exchange lets only one controller take the learn, even against cancelLearn on the
        // other thread.
        const int parameter = learning.exchange (-1);
        if (parameter >= 0)
        {
            // The parameter is first freed from any older controller. Storing into this slot
            // replaces whatever parameter the controller had.
            unbindParameter (parameter);
            ccToParam[(size_t) cc].store (parameter);
            // The change is broadcast from applyPending on the message thread, not from here.
            learnDone.store (true);
            // A clear that ran meanwhile may have missed the binding just stored: undo it.
            if (clearGeneration.load() != clears)
            {
                int expected = parameter;
                ccToParam[(size_t) cc].compare_exchange_strong (expected, -1);
            }
        }
    }

    // Only bound controllers park a value, and that includes one that has just learned. A later
    // value for the same controller overwrites the earlier one before it is applied.
    if (ccToParam[(size_t) cc].load() >= 0)
        pending[(size_t) cc].store (parked (generation, data));
}

void MidiLearnMap::unbindParameter (int index)
{
    for (auto& entry : ccToParam)
    {
        int expected = index;
        entry.compare_exchange_strong (expected, -1);
    }
}

void MidiLearnMap::unbindAll()
{
    learning.store (-1);
    clearGeneration.fetch_add (1);
    for (auto& entry : ccToParam)
        entry.store (-1);
}

int MidiLearnMap::applyPending (uint32_t generation)
{
    const auto& parameters = processor.getParameters();
    int changed = 0;

    for (int cc = 0; cc < numControllers; ++cc)
    {
        auto& slot = pending[(size_t) cc];
        // The signed difference keeps generations in order across wrap-around: with generation
        // 0xFFFFFFFF, an entry from generation 0 counts as newer and is left waiting.
        if (const auto entry = slot.load(); entry == 0 || (int32_t) (generationOf (entry) - generation) > 0)
            continue;
        // Taking the entry out means each value is applied at most once. The audio thread may have
        // replaced it since the load, so it is checked again.
        const auto entry = slot.exchange (0);
        if (entry == 0)
            continue;
        // An entry from an older generation has been taken out by the exchange and is dropped
        // here.
        if (generationOf (entry) != generation)
        {
            // Newer than this call knows of (it came in after the look above): it waits, unless
            // a still newer value has taken its place already.
            if ((int32_t) (generationOf (entry) - generation) > 0)
            {
                uint64_t empty = 0;
                slot.compare_exchange_strong (empty, entry);
            }
            continue;
        }
        const int index = ccToParam[(size_t) cc].load();
        // The unsigned compare rejects both -1 (unbound) and indexes past the list in one test.
        if ((unsigned) index >= (unsigned) parameters.size())
            continue;

        auto& parameter = *parameters.getUnchecked (index);
        const float target = normalisedFor (parameter, (float) (entry & 0x7f) / 127.0f);
        // A value the parameter already holds starts no gesture.
        if (withinFloatTolerance (parameter.getValue(), target))
            continue;

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (target);
        parameter.endChangeGesture();
        ++changed;
    }

    // One message covers however many learns the audio thread completed.
    if (learnDone.exchange (false))
        sendChangeMessage();
    return changed;
}

void MidiLearnMap::startLearn (const juce::String& paramId)
{
    // An unknown ID starts nothing, and a new learn replaces a waiting one.
    const int index = indexOfParameter (paramId);
    if (index < 0)
        return;
    learning.store (index);
    sendChangeMessage();
}

void MidiLearnMap::cancelLearn()
{
    // This broadcasts only if a learn was actually waiting.
    if (learning.exchange (-1) >= 0)
        sendChangeMessage();
}

void MidiLearnMap::forget (const juce::String& paramId)
{
    const int index = indexOfParameter (paramId);
    if (index < 0)
        return;
    // Learn and restore unbind a parameter before binding it, so the search stops at the first
    // controller found.
    for (auto& entry : ccToParam)
    {
        int expected = index;
        if (entry.compare_exchange_strong (expected, -1))
        {
            sendChangeMessage();
            return;
        }
    }
}

void MidiLearnMap::clearAll()
{
    unbindAll();
    sendChangeMessage();
}

juce::String MidiLearnMap::learningParameterId() const { return parameterIdAt (learning.load()); }

int MidiLearnMap::ccForParameter (const juce::String& paramId) const
{
    const int index = indexOfParameter (paramId);
    if (index < 0)
        return -1;
    for (int cc = 0; cc < numControllers; ++cc)
        if (ccToParam[(size_t) cc].load() == index)
            return cc;
    return -1;
}

std::vector<MidiLearnMap::Binding> MidiLearnMap::bindings() const
{
    std::vector<Binding> result;
    // Unbound slots, and parameters without an ID, give an empty ID and are left out. The result
    // is in controller order.
    for (int cc = 0; cc < numControllers; ++cc)
        if (auto id = parameterIdAt (ccToParam[(size_t) cc].load()); id.isNotEmpty())
            result.push_back ({ cc, id });
    return result;
}

int MidiLearnMap::indexOfParameter (const juce::String& paramId) const
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (i)))
            if (withId->paramID == paramId)
                return i;
    return -1;
}

juce::String MidiLearnMap::parameterIdAt (int index) const
{
    const auto& parameters = processor.getParameters();
    if ((unsigned) index >= (unsigned) parameters.size())
        return {};
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index)))
        return withId->paramID;
    return {};
}

juce::ValueTree MidiLearnMap::saveState() const
{
    juce::ValueTree tree (stateType);
    for (const auto& binding : bindings())
        tree.appendChild (juce::ValueTree (ccType, { { ccProperty, binding.cc }, { paramProperty, binding.paramId } }), nullptr);
    return tree;
}

// Restoring starts from no bindings. A child is skipped if its controller is missing, is 120 or
// above, or names an unknown ID. A later child naming the same parameter takes it away from the
// earlier one. Parked values are not touched.
void MidiLearnMap::restoreState (const juce::ValueTree& tree)
{
    unbindAll();
    for (const auto& child : tree)
    {
        const int cc = child.hasProperty (ccProperty) ? (int) child[ccProperty] : -1;
        const int index = indexOfParameter (child[paramProperty].toString());
        if (cc < 0 || cc >= firstModeController || index < 0)
            continue;
        unbindParameter (index);
        ccToParam[(size_t) cc].store (index);
    }
    sendChangeMessage();
}
} // namespace sarvik
