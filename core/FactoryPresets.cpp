/*
 * Holds the factory preset table and the lists built from it: the category names, the quick-start
 * picks and the set of tags. The table is built once on first use and shared by reference
 * afterwards. Presets are found by their name strings, which are also what the quick-start entries
 * refer to, and a program's index is its position in the table.
 */
#include "core/FactoryPresets.h"

#include "core/ParameterLayout.h"

namespace sarvik
{
// Tags are written as one space-separated string per preset and turned into a lower-case list
// here.
juce::StringArray tagsFromText (const juce::String& tagText)
{
    juce::StringArray tags;
    // Splits on single spaces with no quote characters, so a quote mark stays part of a tag.
    tags.addTokens (tagText.toLowerCase(), " ", "");
    // Two spaces in a row leave an empty token, which is dropped here; e.g. "Vocal  Lead" gives
    // "vocal" and "lead".
    tags.removeEmptyStrings (false);
    return tags;
}

// Builds one preset from its control values; every preset made here sets the same nine parameters.
FactoryPreset makeFactoryPreset (const juce::String& category, const juce::String& name, int mode, float amount,
                                 int character, float toneLow, float toneHigh, float mix, float gain,
                                 const juce::String& description, const juce::String& tagText)
{
    // The settings are left empty in the initialiser and filled below, after the tags are split.
    FactoryPreset preset { category, name, {}, description, tagsFromText (tagText) };
    // Mode and character are whole numbers but are stored as floats like the rest; auto gain is
    // always off and headroom always 18 in these presets.
    preset.settings = { { ids::mode, (float) mode },        { ids::amount, amount }, { ids::toneLow, toneLow },
                        { ids::toneHigh, toneHigh },        { ids::mix, mix },       { ids::gain, gain },
                        { ids::character, (float) character }, { ids::autoGain, 0.0f }, { ids::headroom, 18.0f } };
    return preset;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    // A function-local static is built by the lambda on the first call only, and C++ makes that
    // first build happen once even if several threads call at the same time.
    static const std::vector<FactoryPreset> table = [] {
        // The Init record is written out by hand and carries no settings at all, unlike every
        // record made by makeFactoryPreset.
        const FactoryPreset records[] = {
        FactoryPreset { "Init", "Default", {}, "Every control at its default: Vox Lift at 50 %.", tagsFromText ("default init") },
        makeFactoryPreset ("Vocals", "Vocal - Lift", 0, 50.0f, 0, 0.0f, 1.5f, 100.0f, 0.0f,
                           "Smooth levelling that lifts a lead vocal forward.",
                           "vocal lead smooth"),
        makeFactoryPreset ("Vocals", "Vocal - Close", 1, 50.0f, 2, 1.0f, 0.0f, 100.0f, 0.0f,
                           "Holds a close, intimate vocal steady.",
                           "vocal close warm"),
        makeFactoryPreset ("Vocals", "Vocal - Air Lift", 0, 45.0f, 3, -0.5f, 3.0f, 100.0f, 0.0f,
                           "Opens the top of a lead vocal without harshness.",
                           "vocal lead air bright"),
        makeFactoryPreset ("Vocals", "Vocal - Pop Polish", 0, 65.0f, 0, 0.0f, 2.0f, 100.0f, 0.0f,
                           "Firm levelling and sheen for a modern pop vocal.",
                           "vocal pop polish bright"),
        makeFactoryPreset ("Vocals", "Vocal - Rap Front", 1, 70.0f, 1, 1.0f, 1.0f, 100.0f, 0.0f,
                           "Pins a rap vocal to the front of the beat.",
                           "vocal rap punch"),
        makeFactoryPreset ("Vocals", "Vocal - Breathy Ballad", 1, 35.0f, 2, 0.5f, 1.0f, 100.0f, 0.0f,
                           "Soft hold for a quiet, breathy performance.",
                           "vocal ballad soft warm"),
        makeFactoryPreset ("Vocals", "Vocal - Rock Grit", 0, 80.0f, 1, 1.5f, 1.0f, 100.0f, 0.0f,
                           "Pushes the cell hard for a gritty rock vocal.",
                           "vocal rock grit drive"),
        makeFactoryPreset ("Vocals", "Vocal - Backing Tuck", 0, 55.0f, 2, -1.0f, -1.0f, 100.0f, -1.0f,
                           "Tucks backing vocals behind the lead.",
                           "vocal backing tuck"),
        makeFactoryPreset ("Vocals", "Vocal - Podcast Voice", 1, 60.0f, 0, 1.5f, 1.0f, 100.0f, 0.0f,
                           "Even, present speech for podcasts and voice-over.",
                           "voice podcast speech"),
        makeFactoryPreset ("Vocals", "Vocal - Parallel Body", 1, 85.0f, 0, 1.0f, 0.0f, 50.0f, 0.0f,
                           "Heavy compression blended under the dry vocal.",
                           "vocal parallel body"),
        makeFactoryPreset ("Drums", "Drums - Punch", 4, 55.0f, 1, 1.0f, 1.0f, 80.0f, 0.0f,
                           "Punchy drum bus with a touch of parallel.",
                           "drums punch parallel"),
        makeFactoryPreset ("Drums", "Drums - Bus Glue", 2, 50.0f, 0, 0.0f, 0.5f, 100.0f, 0.0f,
                           "Holds a drum bus together without dulling it.",
                           "drums bus glue"),
        makeFactoryPreset ("Drums", "Drums - Room Crush", 4, 90.0f, 1, 2.0f, 2.0f, 60.0f, 0.0f,
                           "Crushed room mics blended in for size.",
                           "drums room crush parallel"),
        makeFactoryPreset ("Drums", "Drums - Overheads Smooth", 8, 40.0f, 2, -1.0f, 1.0f, 100.0f, 0.0f,
                           "Tames cymbal peaks on overheads.",
                           "drums overheads cymbals smooth"),
        makeFactoryPreset ("Drums", "Drums - Kick Thump", 5, 60.0f, 1, 2.0f, -1.0f, 100.0f, 0.0f,
                           "Rounds a kick and brings out its low thump.",
                           "drums kick low"),
        makeFactoryPreset ("Drums", "Drums - Snare Body", 4, 60.0f, 0, 1.5f, 0.5f, 100.0f, 0.0f,
                           "More body and a steadier snare.",
                           "drums snare body"),
        makeFactoryPreset ("Drums", "Drums - Percussion Even", 6, 50.0f, 3, 0.0f, 1.0f, 100.0f, 0.0f,
                           "Evens out shakers, congas and hand percussion.",
                           "drums percussion even"),
        makeFactoryPreset ("Drums", "Drums - Wide Kit", 3, 55.0f, 3, 0.0f, 1.5f, 100.0f, 0.0f,
                           "M/S glue that keeps the kit wide.",
                           "drums wide stereo ms"),
        makeFactoryPreset ("Bass", "Bass - Steady", 5, 50.0f, 0, 1.0f, 0.0f, 100.0f, 0.0f,
                           "Keeps a bass line even and round.",
                           "bass steady"),
        makeFactoryPreset ("Bass", "Bass - Round Silk", 5, 45.0f, 2, 1.5f, -1.0f, 100.0f, 0.0f,
                           "Soft, round bass with a gentle top.",
                           "bass round warm"),
        makeFactoryPreset ("Bass", "Bass - Pick Attack", 5, 60.0f, 1, 0.5f, 1.5f, 100.0f, 0.0f,
                           "Keeps a picked bass even and lets its attack through.",
                           "bass pick attack"),
        makeFactoryPreset ("Bass", "Bass - Sub Steady", 5, 70.0f, 0, 2.0f, -2.0f, 100.0f, 0.0f,
                           "Holds the sub level dead steady.",
                           "bass sub low"),
        makeFactoryPreset ("Bass", "Bass - Tube Growl", 5, 85.0f, 1, 1.0f, 1.0f, 100.0f, 0.0f,
                           "Driven cell and tube for a growling bass.",
                           "bass growl drive"),
        makeFactoryPreset ("Guitar & Keys", "Keys - Even", 6, 50.0f, 2, 0.0f, 0.5f, 100.0f, 0.0f,
                           "Evens out keys and pads.",
                           "keys piano pad"),
        makeFactoryPreset ("Guitar & Keys", "Keys - Piano Bright", 6, 55.0f, 3, -0.5f, 2.0f, 100.0f, 0.0f,
                           "A piano that sits forward in a pop mix.",
                           "keys piano bright pop"),
        makeFactoryPreset ("Guitar & Keys", "Keys - Electric Piano Warm", 6, 45.0f, 2, 1.5f, -0.5f, 100.0f, 0.0f,
                           "Warm, steady electric piano.",
                           "keys electric piano warm"),
        makeFactoryPreset ("Guitar & Keys", "Keys - Synth Pad Smooth", 6, 65.0f, 2, 0.0f, 1.0f, 100.0f, 0.0f,
                           "Smooths the swells of a synth pad.",
                           "keys synth pad smooth"),
        makeFactoryPreset ("Guitar & Keys", "Guitar - Wide", 7, 50.0f, 3, 0.0f, 1.0f, 100.0f, 0.0f,
                           "Stereo guitars, levelled in M/S.",
                           "guitar stereo wide"),
        makeFactoryPreset ("Guitar & Keys", "Guitar - Clean Sustain", 7, 65.0f, 0, 0.0f, 1.0f, 100.0f, 0.0f,
                           "Longer sustain for clean electric guitar.",
                           "guitar clean sustain"),
        makeFactoryPreset ("Guitar & Keys", "Guitar - Lead Sustain", 0, 70.0f, 1, 0.5f, 1.0f, 100.0f, 0.0f,
                           "Holds a lead guitar line up front.",
                           "guitar lead sustain"),
        makeFactoryPreset ("Guitar & Keys", "Acoustic - Sheen", 8, 50.0f, 3, -1.0f, 1.5f, 100.0f, 0.0f,
                           "Even strums with a bright top.",
                           "acoustic guitar bright"),
        makeFactoryPreset ("Guitar & Keys", "Acoustic - Fingerpick", 8, 40.0f, 2, 0.0f, 1.0f, 100.0f, 0.0f,
                           "Gentle hold for fingerpicked acoustic.",
                           "acoustic guitar fingerpick soft"),
        makeFactoryPreset ("Mix Bus", "Bus - Glue", 2, 45.0f, 0, 0.0f, 0.0f, 100.0f, 0.0f,
                           "Gentle glue for a group or the whole mix.",
                           "bus glue mix"),
        makeFactoryPreset ("Mix Bus", "Bus - Wide", 3, 45.0f, 3, 0.0f, 1.0f, 100.0f, 0.0f,
                           "Glue in M/S that keeps the sides open.",
                           "bus wide stereo ms"),
        makeFactoryPreset ("Mix Bus", "Bus - Warm Tube", 2, 55.0f, 2, 1.0f, -0.5f, 100.0f, 0.0f,
                           "Glue with a warmer, rounder tone.",
                           "bus warm tube"),
        makeFactoryPreset ("Mix Bus", "Bus - Rock Push", 2, 70.0f, 1, 1.0f, 1.0f, 100.0f, 0.0f,
                           "A denser, pushed rock mix bus.",
                           "bus rock push dense"),
        makeFactoryPreset ("Mix Bus", "Bus - Parallel Density", 2, 85.0f, 0, 0.5f, 0.5f, 40.0f, 0.0f,
                           "Heavy glue blended under the mix for density.",
                           "bus parallel density"),
        makeFactoryPreset ("Mix Bus", "Bus - Hip-Hop Thump", 4, 50.0f, 1, 1.5f, 0.0f, 100.0f, 0.0f,
                           "Low-end weight and punch for a beat bus.",
                           "bus hiphop beat low"),
        makeFactoryPreset ("Mastering", "Master - Gentle", 9, 40.0f, 0, 0.0f, 0.5f, 100.0f, 0.0f,
                           "Barely-there levelling for a premaster.",
                           "master gentle"),
        makeFactoryPreset ("Mastering", "Master - Opto Level", 9, 60.0f, 0, 0.0f, 0.0f, 100.0f, 0.0f,
                           "Slow, even levelling across a whole track.",
                           "master level even"),
        makeFactoryPreset ("Mastering", "Master - Tube Warmth", 9, 45.0f, 2, 0.5f, -0.5f, 100.0f, 0.0f,
                           "A touch of warmth and roundness on the master.",
                           "master warm tube"),
        makeFactoryPreset ("Mastering", "Master - Air Polish", 9, 40.0f, 3, 0.0f, 1.5f, 100.0f, 0.0f,
                           "Light levelling with an open top.",
                           "master air bright polish"),
        makeFactoryPreset ("Mastering", "Master - Dense Push", 9, 75.0f, 1, 0.5f, 0.5f, 100.0f, 0.0f,
                           "Denser, louder master with firm hold.",
                           "master dense loud"),
        };
        // The records are copied out of the local array into the vector that outlives the lambda.
        std::vector<FactoryPreset> presets;
        presets.reserve (std::size (records));
        presets.assign (std::begin (records), std::end (records));
        return presets;
    }();
    return table;
}

// Linear search by exact, case-sensitive name; the first match's index is returned, -1 when there
// is none.
int findFactoryPreset (const juce::String& name)
{
    const auto& table = factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return (int) i;
    return -1;
}

const juce::StringArray& presetCategories()
{
    // A fixed list, separate from the table, so a category added to the table must also be added
    // here; "Init" is not in it.
    static const juce::StringArray categories { "Vocals", "Drums", "Bass", "Guitar & Keys", "Mix Bus", "Mastering" };
    return categories;
}

const std::vector<QuickStart>& quickStartPresets()
{
    // The last field of each entry is a preset name and must match a table name exactly for
    // findFactoryPreset to find it; e.g. "Vocal - Lift" is at index 1.
    static const std::vector<QuickStart> entries {
        { "Vocal", "Smooth levelling, sits in front", "Vocal - Lift" },
        { "Bass", "Holds the low end steady", "Bass - Steady" },
        { "Drum Bus", "Glue and punch for the kit", "Drums - Punch" },
        { "Mix Bus", "Gentle glue for the whole mix", "Bus - Glue" },
    };
    return entries;
}

// Builds the list of distinct tags across the whole table on every call.
juce::StringArray factoryTags()
{
    juce::StringArray tags;
    for (const auto& preset : factoryPresets())
        for (const auto& tag : preset.tags)
            tags.addIfNotAlreadyThere (tag, false);
    // The argument asks for a case-insensitive sort.
    tags.sort (true);
    return tags;
}

juce::String programName (int index)
{
    const auto& table = factoryPresets();
    // The unsigned cast turns a negative index into a huge one, so one test rejects both negative
    // and too-large indices with an empty name.
    if ((unsigned) index >= (unsigned) table.size())
        return {};
    if (index == 0)
        return table[0].name;
    // Other programs are named with their category first, e.g. index 1 gives "Vocals - Vocal -
    // Lift"; the Init entry above keeps its bare name, "Default".
    return table[(size_t) index].category + " - " + table[(size_t) index].name;
}
} // namespace sarvik
