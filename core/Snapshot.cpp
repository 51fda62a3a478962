/*
 * Builds the JSON hand-over for the sibling product and writes it out. snapshotToJson lays out a
 * format tag, the identity fields, the tags, a params object and then each extra member at top
 * level. writeSnapshot puts that text on the clipboard and then replaces the file with a CRLF copy
 * through replaceWithText. The sarvik functions fill a Snapshot from EngineSettings with scalings
 * and fixed values, take category and tags from the factory list, and test whether the tone
 * shelves are flat.
 */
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

// CRLF is first folded to LF so existing pairs are not doubled; "a\r\nb\nc" becomes "a\r\nb\r\nc".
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

    // Extras are set after the fixed members, so an extra with the same name as one of them
    // replaces it.
    for (const auto& e : snapshot.extra)
        root->setProperty (e.name, e.value);

    return juce::JSON::toString (juce::var (root.get()));
}

bool writeSnapshot (const Snapshot& snapshot, const juce::File& file)
{
    const auto text = snapshotToJson (snapshot);
    // The clipboard gets the LF text before any file step, so it is filled even when the file
    // write fails.
    juce::SystemClipboard::copyTextToClipboard (text);

    // Also succeeds when the folder already exists, and creates missing parent folders.
    if (! file.getParentDirectory().createDirectory())
        return false;
    return files::replaceWithText (file, withCrLf (text));
}

juce::File sharedClipboardFile()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // An empty File means the system reported no documents folder.
    if (documents == juce::File())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return documents.getChildFile ("Tavrin DSP").getChildFile ("Shared").getChildFile ("clipboard.json");
}
} // namespace tavrin

namespace sarvik
{
namespace
{
// Widened to double so the var holds a double-typed number.
juce::var jsonNumber (float value) { return (double) value; }
juce::var integer (int value) { return value; }
} // namespace

tavrin::Snapshot siblingSnapshotFromSettings (const EngineSettings& s, const juce::String& modeName, float amount)
{
    tavrin::Snapshot snapshot;
    snapshot.product = "MIRRA-46";
    snapshot.version = "1.0.1";
    snapshot.target = "SARVIK-58";

    auto& p = snapshot.params;
    p.set ("threshold", jsonNumber (s.threshold));
    p.set ("ratio", jsonNumber (s.ratio));
    p.set ("attack", jsonNumber (s.attack));
    p.set ("release", jsonNumber (s.release));
    p.set ("arMode", integer (s.arMode));
    // arStep, delta, extSc and scListen are always written as 0 and dry as -48, whatever the
    // settings hold.
    p.set ("arStep", integer (0));
    p.set ("gain", jsonNumber (s.gain));
    // mix and linkAmt are scaled by 100, so 0.5 is written as 50.
    p.set ("mix", jsonNumber (s.mix * 100.0f));
    p.set ("drive", jsonNumber (s.drive));
    p.set ("cell", jsonNumber (s.cell));
    p.set ("stereoMode", integer (s.stereoMode));
    p.set ("linkAmt", jsonNumber (s.linkAmt * 100.0f));
    p.set ("inTrim", jsonNumber (s.inTrim));
    p.set ("outTrim", jsonNumber (s.outTrim));
    p.set ("autoGain", integer (s.autoGain ? 1 : 0));
    // Any value below 20 is written as 19; for example 0 becomes 19, while 20 stays 20.
    p.set ("scHpf", jsonNumber (s.scHpf < 20.0f ? 19.0f : s.scHpf));
    p.set ("scTilt", jsonNumber (s.scTilt));
    p.set ("scBand", integer (s.scBand));
    p.set ("character", integer (s.character));
    p.set ("headroom", jsonNumber (s.headroom));
    p.set ("delta", integer (0));
    p.set ("dry", jsonNumber (-48.0f));
    p.set ("noise", integer (s.noise));
    p.set ("extSc", integer (0));
    p.set ("scListen", integer (0));

    juce::DynamicObject::Ptr tone = new juce::DynamicObject();
    tone->setProperty ("lowDb", jsonNumber (s.toneLowDb));
    tone->setProperty ("highDb", jsonNumber (s.toneHighDb));
    tone->setProperty ("lowHz", jsonNumber (s.toneLowHz));
    tone->setProperty ("highHz", jsonNumber (s.toneHighHz));

    juce::DynamicObject::Ptr macro = new juce::DynamicObject();
    macro->setProperty ("mode", modeName);
    macro->setProperty ("amount", jsonNumber (amount));

    snapshot.extra.set ("tone", juce::var (tone.get()));
    snapshot.extra.set ("macro", juce::var (macro.get()));
    return snapshot;
}

void setSnapshotPreset (tavrin::Snapshot& snapshot, const juce::String& presetName)
{
    snapshot.preset = presetName;
    // Cleared first, so a name not in the factory list carries no category or tags from an earlier
    // preset.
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
    // A missing tone object or member reads as 0 and counts as flat; for example 0.04 is flat and
    // -0.05 is not.
    const auto flat = [&tone] (const char* member) { return std::abs ((float) tone.getProperty (member, 0.0)) < 0.05f; };
    return flat ("lowDb") && flat ("highDb");
}
} // namespace sarvik
