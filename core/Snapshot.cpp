#include "core/Snapshot.h"

#include "core/FactoryPresets.h"
#include "core/SafeFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace tavrin
{
namespace
{
constexpr const char* snapshotFormat = "tavrin.snapshot/1";

juce::String withCrLf (const juce::String& text) { return text.replace ("\r\n", "\n").replace ("\n", "\r\n"); }
} // namespace

juce::String snapshotToJson (const Snapshot& snapshot)
{
    juce::DynamicObject::Ptr root = new juce::DynamicObject();
    root->setProperty ("format", snapshotFormat);
    root->setProperty ("product", snapshot.product);
    root->setProperty ("version", snapshot.version);
    root->setProperty ("target", snapshot.target);
    root->setProperty ("preset", snapshot.preset);
    root->setProperty ("category", snapshot.category);

    juce::Array<juce::var> tags;
    for (const auto& tag : snapshot.tags)
        tags.add (tag);
    root->setProperty ("tags", tags);

    juce::DynamicObject::Ptr params = new juce::DynamicObject();
    for (const auto& p : snapshot.params)
        params->setProperty (p.name, p.value);
    root->setProperty ("params", juce::var (params.get()));

    for (const auto& e : snapshot.extra)
        root->setProperty (e.name, e.value);

    return juce::JSON::toString (juce::var (root.get()));
}

bool writeSnapshot (const Snapshot& snapshot, const juce::File& file)
{
    const auto text = snapshotToJson (snapshot);
    juce::SystemClipboard::copyTextToClipboard (text);

    if (! file.getParentDirectory().createDirectory())
        return false;
    return files::replaceWithText (file, withCrLf (text));
}

juce::File sharedClipboardFile()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents == juce::File())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return documents.getChildFile ("Tavrin DSP").getChildFile ("Shared").getChildFile ("clipboard.json");
}
} // namespace tavrin

namespace sarvik
{
namespace
{
juce::var number (float value) { return (double) value; }
juce::var integer (int value) { return value; }
} // namespace

tavrin::Snapshot siblingSnapshotFromSettings (const EngineSettings& s, const juce::String& modeName, float amount)
{
    tavrin::Snapshot snapshot;
    snapshot.product = "MIRRA-46";
    snapshot.version = "1.0.1";
    snapshot.target = "SARVIK-58";

    auto& p = snapshot.params;
    p.set ("threshold", number (s.threshold));
    p.set ("ratio", number (s.ratio));
    p.set ("attack", number (s.attack));
    p.set ("release", number (s.release));
    p.set ("arMode", integer (s.arMode));
    p.set ("arStep", integer (0));
    p.set ("gain", number (s.gain));
    p.set ("mix", number (s.mix * 100.0f));
    p.set ("drive", number (s.drive));
    p.set ("cell", number (s.cell));
    p.set ("stereoMode", integer (s.stereoMode));
    p.set ("linkAmt", number (s.linkAmt * 100.0f));
    p.set ("inTrim", number (s.inTrim));
    p.set ("outTrim", number (s.outTrim));
    p.set ("autoGain", integer (s.autoGain ? 1 : 0));
    p.set ("scHpf", number (s.scHpf < 20.0f ? 19.0f : s.scHpf));
    p.set ("scTilt", number (s.scTilt));
    p.set ("scBand", integer (s.scBand));
    p.set ("character", integer (s.character));
    p.set ("headroom", number (s.headroom));
    p.set ("delta", integer (0));
    p.set ("dry", number (-48.0f));
    p.set ("noise", integer (s.noise));
    p.set ("extSc", integer (0));
    p.set ("scListen", integer (0));

    juce::DynamicObject::Ptr tone = new juce::DynamicObject();
    tone->setProperty ("lowDb", number (s.toneLowDb));
    tone->setProperty ("highDb", number (s.toneHighDb));
    tone->setProperty ("lowHz", number (s.toneLowHz));
    tone->setProperty ("highHz", number (s.toneHighHz));

    juce::DynamicObject::Ptr macro = new juce::DynamicObject();
    macro->setProperty ("mode", modeName);
    macro->setProperty ("amount", number (amount));

    snapshot.extra.set ("tone", juce::var (tone.get()));
    snapshot.extra.set ("macro", juce::var (macro.get()));
    return snapshot;
}

void setSnapshotPreset (tavrin::Snapshot& snapshot, const juce::String& presetName)
{
    snapshot.preset = presetName;
    snapshot.category = {};
    snapshot.tags = {};
    if (const int index = findFactoryPreset (presetName); index >= 0)
    {
        const auto& preset = factoryPresets()[(size_t) index];
        snapshot.category = preset.category;
        snapshot.tags = preset.tags;
    }
}

bool isToneFlat (const tavrin::Snapshot& snapshot)
{
    const auto tone = snapshot.extra["tone"];
    const auto flat = [&tone] (const char* member) { return std::abs ((float) tone.getProperty (member, 0.0)) < 0.05f; };
    return flat ("lowDb") && flat ("highDb");
}
} // namespace sarvik
