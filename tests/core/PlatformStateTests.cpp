/*
 * Checks the saved state of the plugin. It is a blob of the magic "VC2!", a four-byte
 * little-endian text length, the XML text and a final zero byte, so a 100-byte text makes a
 * 109-byte blob. The tests cover a round trip into a fresh processor, keeping stored spellings and
 * unknown PARAM children, cleaning bad values, rejecting malformed blobs without any change, and
 * what a restore resets. The last tests restore from host threads while the message thread works,
 * then check that the parameters, the value tree and the undo history agree once the threads are
 * quiet. The helpers blobOf, restore and stateOf come from the test host.
 */
#include "PlatformHost.h"

#include "core/FactoryPresets.h"
#include "core/MirraProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <thread>

namespace
{
using mirra::test::blobOf;
using mirra::test::PlatformHost;
using mirra::test::restore;
using mirra::test::stateOf;
using sarvik::Platform;

// Writes the length low byte first, matching the little-endian field. For example, 0x80000000
// becomes the bytes 00 00 00 80.
void putLength (void* at, uint32_t length)
{
    auto* bytes = static_cast<uint8_t*> (at);
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (length >> (8 * i));
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    // JUCE's binary reader returns null when the blob is not in its format, so callers check the
    // result before using it.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Builds a MIDI tree of CC children with "cc" and "param" properties, in the shape that
// restoreState takes.
juce::ValueTree bindings (std::initializer_list<std::pair<int, const char*>> entries)
{
    juce::ValueTree tree ("MIDI");
    for (const auto& [cc, param] : entries)
        tree.appendChild (juce::ValueTree ("CC", { { "cc", cc }, { "param", param } }), nullptr);
    return tree;
}

TEST (PlatformState, BlobLayoutAndRoundTripIntoAFreshInstance)
{
    MirraProcessor original;
    auto& platform = original.platform;
    // Loads factory preset 3 and then moves two parameters, so the blob holds both a factory
    // identity and values that differ from it.
    ASSERT_TRUE (platform.loadFactoryPreset (3, false));
    original.parameters.getParameter ("amount")->setValueNotifyingHost (0.3f);
    original.parameters.getParameter ("tolerance")->setValueNotifyingHost (1.0f);
    platform.getMidiLearn().restoreState (bindings ({ { 7, "amount" }, { 3, "mode" } }));
    platform.setUiSize (1.25f);

    juce::MemoryBlock blob;
    original.getStateInformation (blob);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    // More than the 9 bytes of framing means there is at least one byte of text.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ ((size_t) length + 9, blob.getSize());
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MIRRA");
    const juce::StringArray rootAttributes { "stateVersion", "presetName", "presetBank", "uiSize" };
    // Exactly these four root attributes are written, in this order.
    ASSERT_EQ (xml->getNumAttributes(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (xml->getAttributeName (i), rootAttributes[i]);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), sarvik::factoryPresets()[3].name);
    EXPECT_EQ (xml->getStringAttribute ("presetBank"), "factory");
    // One child per parameter id in ids::all order, then the MIDI tree last.
    ASSERT_EQ (xml->getNumChildElements(), sarvik::ids::count + 1);
    for (int i = 0; i < sarvik::ids::count; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), sarvik::ids::all[i]);
    // The bindings come out sorted by CC number, 3 before 7, although 7 was added first.
    EXPECT_EQ (xml->getChildElement (sarvik::ids::count)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDI><CC cc=\"3\" param=\"mode\"/><CC cc=\"7\" param=\"amount\"/></MIDI>");

    MirraProcessor fresh;
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    for (auto* id : sarvik::ids::all)
        EXPECT_EQ (fresh.parameters.getParameter (id)->getValue(), original.parameters.getParameter (id)->getValue()) << id;
    EXPECT_EQ (fresh.platform.currentPresetName(), sarvik::factoryPresets()[3].name);
    EXPECT_EQ (fresh.getCurrentProgram(), 3);
    EXPECT_EQ (fresh.platform.getMidiLearn().ccForParameter ("amount"), 7);
    EXPECT_EQ (fresh.platform.getUiSize(), 1.25f);

    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    // Saving the restored instance gives the same bytes, so nothing is lost or reformatted along
    // the way.
    EXPECT_EQ (again, blob);
}

TEST (PlatformState, StoredSpellingsAndForeignParamsSurviveRestoreAndSave)
{
    PlatformHost host;
    // The stored text keeps its own spellings ("18", "-1.50"). It also carries an unknown root
    // attribute, an unknown PARAM with extra content, and a non-PARAM child.
    const auto text = juce::String ("<MIRRA presetName=\"Mine\" presetBank=\"user\" futureFlag=\"1\">"
                                    "<PARAM id=\"headroom\" value=\"18\"/>"
                                    "<PARAM id=\"gain\" value=\"-1.50\"/>"
                                    "<PARAM id=\"future\" value=\"3\" extra=\"y\"><SUB a=\"b\"/></PARAM>"
                                    "<OTHER id=\"zzz\"/>"
                                    "</MIRRA>");
    restore (host.platform, blobOf (text));
    EXPECT_EQ (host.platform.currentBank(), Platform::user);
    // A user bank has no factory program number, so the program reads 0.
    EXPECT_EQ (host.platform.getCurrentProgram(), 0);

    const auto saved = stateOf (host.platform);
    const auto xml = xmlOf (saved);
    ASSERT_NE (xml, nullptr);
    // Values that were not moved are written back in their stored spelling, not reformatted.
    EXPECT_EQ (xml->getChildByAttribute ("id", "headroom")->getStringAttribute ("value"), "18");
    EXPECT_EQ (xml->getChildByAttribute ("id", "gain")->getStringAttribute ("value"), "-1.50");
    const auto* future = xml->getChildByAttribute ("id", "future");
    ASSERT_NE (future, nullptr);
    // An unknown PARAM is carried through whole, including its extra attribute and child element.
    EXPECT_EQ (future->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<PARAM id=\"future\" value=\"3\" extra=\"y\"><SUB a=\"b\"/></PARAM>");
    // Non-PARAM children and unknown root attributes are dropped on save.
    EXPECT_EQ (xml->getChildByName ("OTHER"), nullptr);
    EXPECT_FALSE (xml->hasAttribute ("futureFlag"));

    // Restoring and saving again is stable across several rounds.
    for (int round = 0; round < 3; ++round)
    {
        PlatformHost next;
        restore (next.platform, saved);
        EXPECT_EQ (stateOf (next.platform), saved) << round;
    }

    // A value moved after the restore is written as the new number.
    host.parameter ("gain").setValueNotifyingHost (1.0f);
    // A normalised 1.0 for gain is a plain 12, written in the new format.
    EXPECT_EQ (xmlOf (stateOf (host.platform))->getChildByAttribute ("id", "gain")->getStringAttribute ("value"), "12.0");
}

TEST (PlatformState, StoredValuesAreCleanedBeforeTheyReachParameters)
{
    PlatformHost host;
    // These are set away from the values the restore would give, so each row can tell a default
    // from a kept value.
    host.parameter ("mix").setValueNotifyingHost (0.5f);
    host.parameter ("amount").setValueNotifyingHost (0.2f);
    host.parameter ("toneHigh").setValueNotifyingHost (1.0f);

    restore (host.platform, blobOf ("<MIRRA>"
                                    "<PARAM id=\"gain\" value=\"30\"/>"
                                    "<PARAM id=\"mix\" value=\"nan\"/>"
                                    "<PARAM id=\"headroom\" value=\"abc\"/>"
                                    "<PARAM id=\"toneLow\" value=\"-inf\"/>"
                                    "<PARAM id=\"mode\" value=\"3\"/>"
                                    "<PARAM id=\"mode\" value=\"nan\"/>"
                                    "<PARAM id=\"character\"/>"
                                    "<FOO id=\"amount\" value=\"90\"/>"
                                    "</MIRRA>"));

    const std::pair<const char*, float> expected[] = { { "gain", 12.0f },    // limited to the range
                                                       { "mix", 100.0f },    // not a number: the default
                                                       { "headroom", 12.0f }, // text reads as 0, limited
                                                       { "toneLow", 0.0f },   // infinite: the default
                                                       { "mode", 3.0f },      // a second child is ignored
                                                       { "character", 0.0f }, // no value: the default
                                                       { "amount", 20.0f },   // only "PARAM" children count
                                                       { "toneHigh", 6.0f } }; // not mentioned: kept
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (host.plainValue (id), value) << id;
    // Whatever the input, no parameter may hold NaN or infinity.
    for (auto* id : sarvik::ids::all)
        EXPECT_TRUE (std::isfinite (host.parameter (id).getValue())) << id;
}

TEST (PlatformState, RejectedBlobsChangeNothing)
{
    PlatformHost host;
    auto& platform = host.platform;
    // Every kind of state is set away from its default, so any partial restore would show in the
    // comparison.
    host.parameter ("amount").setValueNotifyingHost (0.7f);
    platform.getMidiLearn().restoreState (bindings ({ { 9, "gain" } }));
    platform.setUiSize (1.5f);
    platform.setIdentity ({ "Kept", Platform::user, 0 }, false);
    platform.selectSlot (1);
    const auto before = stateOf (platform);

    const auto valid = blobOf ("<MIRRA presetName=\"Other\"><PARAM id=\"amount\" value=\"1\"/></MIRRA>");
    // Keeps the magic and text but overwrites the length field with the given value.
    auto withLength = [&valid] (uint32_t length) {
        juce::MemoryBlock b (valid);
        putLength (static_cast<char*> (b.getData()) + 4, length);
        return b;
    };
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'W';

    // The rejected blobs are: framing with no text, a zero length, a huge length, a wrong magic, a
    // wrong root tag, and a root tag in the wrong case.
    std::vector<juce::MemoryBlock> blobs { juce::MemoryBlock (valid.getData(), 8),
                                           withLength (0),
                                           withLength (0x80000000u),
                                           wrongMagic,
                                           blobOf ("<OTHER presetName=\"Other\"><PARAM id=\"amount\" value=\"1\"/></OTHER>"),
                                           blobOf ("<mirra presetName=\"Other\"><PARAM id=\"amount\" value=\"1\"/></mirra>") };
    // The PARAM element is never closed, so this text does not parse even though its length field
    // is correct.
    const char broken[] = "<MIRRA presetName=\"Other\"><PARAM id=\"amount\" value=\"1\"></MIRRA>";
    juce::MemoryBlock brokenBlob;
    brokenBlob.append ("VC2!", 4);
    const auto brokenLength = (uint32_t) std::strlen (broken);
    char lengthBytes[4];
    putLength (lengthBytes, brokenLength);
    brokenBlob.append (lengthBytes, 4);
    brokenBlob.append (broken, brokenLength);
    blobs.push_back (brokenBlob);

    // A fixed seed makes the noise, and any failure, repeatable.
    juce::Random random (46);
    for (int length = 0; length <= 64; ++length)
    {
        juce::MemoryBlock noise ((size_t) length);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        blobs.push_back (noise);
        if (length >= 4)
        {
            // With the magic in place, the noise reaches the length and text checks.
            noise.copyFrom ("VC2!", 0, 4); // past the magic, into the length and text
            blobs.push_back (noise);
        }
    }

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        restore (platform, blobs[i]);
        // ASSERT stops at the first blob that changed anything and names its index.
        ASSERT_EQ (stateOf (platform), before) << "blob " << i;
        ASSERT_TRUE (platform.getSlot (1).filled) << "blob " << i;
    }
    // A null pointer is rejected even with a nonzero size.
    platform.setState (nullptr, 100);
    EXPECT_EQ (stateOf (platform), before);

    // The valid blob still restores, so the rejections above were not caused by a stuck platform.
    restore (platform, valid);
    EXPECT_EQ (platform.currentPresetName(), "Other");
}

TEST (PlatformState, RestoreClearsSlotsUndoAndKeepsScaleWhenAbsent)
{
    PlatformHost host;
    auto& platform = host.platform;
    platform.setUiSize (1.5f);
    // Filling slot B adds an undo step, so the restore below has history to clear.
    platform.selectSlot (1);
    ASSERT_TRUE (host.undoManager.canUndo());

    // A uiSize of 0 is ignored and the current 1.5 is kept. The missing name and bank give Default
    // in the factory bank.
    restore (platform, blobOf ("<MIRRA uiSize=\"0\"/>"));
    EXPECT_FALSE (platform.getSlot (0).filled);
    EXPECT_FALSE (platform.getSlot (1).filled);
    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_EQ (platform.getUiSize(), 1.5f);
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_EQ (platform.currentBank(), Platform::factory);
    EXPECT_EQ (platform.currentSlot(), 0);

    restore (platform, blobOf ("<MIRRA uiSize=\"3.0\" presetName=\"" + sarvik::factoryPresets()[2].name + "\" presetBank=\"user\"/>"));
    // A uiSize of 3.0 is limited to 2.0.
    EXPECT_EQ (platform.getUiSize(), 2.0f);
    EXPECT_EQ (platform.getCurrentProgram(), 0); // a user preset, whatever its name
}

TEST (PlatformState, RestoreDuringAMutedChangeDiscardsItAndReopens)
{
    PlatformHost host;
    auto& platform = host.platform;
    const auto blob = stateOf (platform);
    int runs = 0;
    host.block();
    // The action is queued muted, and the next block acknowledges the mute.
    platform.runAction ([&runs] { ++runs; }, true);
    host.block();
    ASSERT_EQ (platform.getTransition().mutedAckNumber.load(), 1);

    restore (platform, blob);
    // The restore releases the mute and puts the timer back to idle instead of leaving the change
    // pending.
    EXPECT_EQ (platform.getTransition().releaseNumber.load(), 1);
    EXPECT_EQ (platform.getTimerInterval(), Platform::idleTimerMs);
    for (int i = 0; i < 5; ++i)
        host.block();
    // After a few blocks the output is back to full level.
    EXPECT_EQ (host.block()[0], 1.0f);
    platform.timerCallback();
    // The discarded action never runs, not even when the timer fires.
    EXPECT_EQ (runs, 0);
}

// A host thread restores while the message thread owns the undo history: the parameters and
// identity change at once, the history only when the message thread gets to it.
TEST (PlatformState, RestoreFromAHostThread)
{
    PlatformHost host;
    auto& platform = host.platform;
    auto& amount = host.parameter ("amount");
    amount.beginChangeGesture();
    amount.setValueNotifyingHost (0.9f);
    amount.endChangeGesture();
    // The gesture leaves a step in the history for the restore to clear.
    ASSERT_TRUE (host.undoManager.canUndo());

    const auto blob = blobOf ("<MIRRA presetName=\"Away\" presetBank=\"file\"><PARAM id=\"amount\" value=\"10\"/>"
                              "<MIDI><CC cc=\"5\" param=\"mix\"/></MIDI></MIRRA>");
    std::thread hostThread ([&] { restore (platform, blob); });
    hostThread.join();

    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 10.0f);
    EXPECT_EQ (platform.currentPresetName(), "Away");
    EXPECT_EQ (platform.getMidiLearn().ccForParameter ("mix"), 5);
    // The values and identity apply on the host thread, but the history waits for the message
    // thread.
    EXPECT_TRUE (host.undoManager.canUndo());

    platform.handleUpdateNowIfNeeded();
    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 10.0f);
    // The value tree also holds the restored 10, not the earlier knob turn.
    EXPECT_EQ ((double) host.parameters.state.getChildWithProperty ("id", "amount")["value"], 10.0);

    // Saving gives the same document as a restore on the message thread would.
    PlatformHost other;
    restore (other.platform, blob);
    EXPECT_EQ (stateOf (platform), stateOf (other.platform));
}
// Holds the host thread at its first parameter change, so the message thread can run in the
// middle of a restore.
struct PauseAtFirstHostThreadChange : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        // Pauses only once, at the first change made off the message thread. The exchange makes
        // every later change pass through.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || paused.exchange (true))
            return;
        reached.signal();
        // Blocks the host thread until the test lets it carry on.
        carryOn.wait();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<bool> paused { false };
    juce::WaitableEvent reached, carryOn;
};

// The message thread finishes an earlier host-thread restore while the next one is still
// setting its parameters: once both are through, the history is still empty and the tree
// holds the second restore's values.
TEST (PlatformState, HostThreadRestoreOverlappingTheMessageThreadsShareOfTheLastOne)
{
    PlatformHost host;
    auto& platform = host.platform;
    // This restore leaves work for the message thread that is not handled yet.
    std::thread ([&] { restore (platform, blobOf ("<MIRRA><PARAM id=\"amount\" value=\"10\"/></MIRRA>")); }).join();

    PauseAtFirstHostThreadChange pause;
    host.addListener (&pause);
    std::thread hostThread ([&] {
        restore (platform, blobOf ("<MIRRA><PARAM id=\"amount\" value=\"20\"/><PARAM id=\"gain\" value=\"6\"/></MIRRA>"));
    });
    // Waits until the second restore is in the middle of setting its parameters.
    EXPECT_TRUE (pause.reached.wait (10000));
    // Runs the first restore's message-thread work while the second restore is still in progress.
    platform.handleUpdateNowIfNeeded();
    pause.carryOn.signal();
    hostThread.join();
    host.removeListener (&pause);

    platform.handleUpdateNowIfNeeded();
    // Copies the parameter values into the tree so that the tree check below sees them.
    host.parameters.copyState(); // what the value-tree state's own timer does
    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_FLOAT_EQ (host.plainValue ("gain"), 6.0f);
    EXPECT_EQ ((double) host.parameters.state.getChildWithProperty ("id", "gain")["value"], 6.0);
}

// A preset load asked for on the message thread after a host-thread restore, before the
// message thread got to the restore's own work, is a change of its own: it still runs.
TEST (PlatformState, MutedLoadAfterAHostThreadRestoreStillRuns)
{
    PlatformHost host;
    auto& platform = host.platform;
    // Leaves message-thread work pending from the restore before the load is asked for.
    std::thread ([&] { restore (platform, blobOf ("<MIRRA presetName=\"Away\"/>")); }).join();

    host.block();
    ASSERT_TRUE (platform.loadFactoryPreset (5, false));
    ASSERT_EQ (platform.getTimerInterval(), Platform::pendingTimerMs);
    platform.handleUpdateNowIfNeeded();
    // Handling the restore must not end the load's fade: nothing is released yet.
    EXPECT_EQ (platform.getTransition().releaseNumber.load(), 0); // the fade is the load's

    host.block();
    platform.timerCallback();
    EXPECT_EQ (platform.currentPresetName(), sarvik::factoryPresets()[5].name);
    // The load completes, then releases its own fade and returns the timer to idle.
    EXPECT_EQ (platform.getTransition().releaseNumber.load(), 1);
    EXPECT_EQ (platform.getTimerInterval(), Platform::idleTimerMs);
}

// Restores keep arriving from a host thread while the message thread turns knobs, undoes and
// finishes the restores' own work: nothing races, and once the threads are quiet a restore
// leaves its values, its name and an empty history.
TEST (PlatformState, HostThreadRestoresAgainstUndoOnTheMessageThread)
{
    PlatformHost host;
    auto& platform = host.platform;
    const auto blob = blobOf ("<MIRRA presetName=\"Away\"><PARAM id=\"amount\" value=\"10\"/></MIRRA>");
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    // Restores run back to back until told to stop, counting each one.
    std::thread hostThread ([&] {
        while (! stop.load())
        {
            restore (platform, blob);
            ++restores;
        }
    });

    auto& gain = host.parameter ("gain");
    // At least 300 rounds, and more until 100 restores have run, so the two threads overlap many
    // times.
    for (int i = 0; i < 300 || restores.load() < 100; ++i)
    {
        gain.beginChangeGesture();
        gain.setValueNotifyingHost ((float) (i % 10) / 10.0f);
        gain.endChangeGesture();
        platform.undo();
        platform.handleUpdateNowIfNeeded();
    }
    stop.store (true);
    hostThread.join();

    // The amount is moved after the loop so that the final restore has a visible change to undo.
    host.parameter ("amount").setValueNotifyingHost (0.9f);
    std::thread ([&] { restore (platform, blob); }).join();
    platform.handleUpdateNowIfNeeded();
    EXPECT_FALSE (host.undoManager.canUndo());
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 10.0f);
    EXPECT_EQ (platform.currentPresetName(), "Away");
}
} // namespace
