// The entry, the factory, the ports and the parameters, as a host scans them.
#include "ClapTestHost.h"

#include "core/MirraProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace mirra::test
{
namespace
{
TEST (ClapEntry, FactoryOffersOnePluginWithItsDescriptor)
{
    const auto& entry = clapEntry();
    // A factory ID the entry does not know gets null.
    EXPECT_TRUE (clap_version_is_compatible (entry.clap_version));
    EXPECT_EQ (entry.get_factory ("clap.no-such-factory"), nullptr);

    const auto& factory = clapFactory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    // Index 1 is past the only plugin.
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    const auto* d = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, pluginId);
    EXPECT_STREQ (d->name, "MIRRA-46");
    EXPECT_STREQ (d->vendor, "Tavrin DSP");
    EXPECT_STREQ (d->version, "1.0.1");

    std::vector<std::string> features;
    // The features array ends with a null pointer.
    for (auto** f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "compressor", "stereo" }));
}

TEST (ClapEntry, CreateRefusesAnyOtherId)
{
    TestHost host;
    const auto& factory = clapFactory();
    // IDs must match exactly: no prefix, no longer ID and no other letter case is accepted.
    for (const char* id : { "", "com.tavrin-dsp.mirra4", "com.tavrin-dsp.mirra46x", "COM.TAVRIN-DSP.MIRRA46", "mirra46" })
        EXPECT_EQ (factory.create_plugin (&factory, host.get(), id), nullptr) << id;
    EXPECT_EQ (factory.create_plugin (&factory, host.get(), nullptr), nullptr);

    // A plug-in the host created but has not initialised answers its tables with nothing.
    const auto* early = factory.create_plugin (&factory, host.get(), pluginId);
    ASSERT_NE (early, nullptr);
    const auto* params = static_cast<const clap_plugin_params_t*> (early->get_extension (early, CLAP_EXT_PARAMS));
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->count (early), 0u);
    double value = 0;
    EXPECT_FALSE (params->get_value (early, 0, &value));
    early->on_main_thread (early);
    early->destroy (early);

    const auto* plugin = factory.create_plugin (&factory, host.get(), pluginId);
    ASSERT_NE (plugin, nullptr);
    EXPECT_STREQ (plugin->desc->id, pluginId);
    ASSERT_TRUE (plugin->init (plugin));
    EXPECT_EQ (plugin->get_extension (plugin, "clap.no-such-extension"), nullptr);
    plugin->destroy (plugin);
}

TEST (ClapEntry, PortsAreStereoMainSidechainAndOneMidiInput)
{
    TestHost host;
    Instance instance (host);
    const auto* p = instance.plugin;

    // Two inputs, main and sidechain, and one output.
    ASSERT_EQ (instance.audioPorts->count (p, true), 2u);
    ASSERT_EQ (instance.audioPorts->count (p, false), 1u);

    clap_audio_port_info_t mainIn {}, sidechain {}, mainOut {};
    ASSERT_TRUE (instance.audioPorts->get (p, 0, true, &mainIn));
    ASSERT_TRUE (instance.audioPorts->get (p, 1, true, &sidechain));
    ASSERT_TRUE (instance.audioPorts->get (p, 0, false, &mainOut));
    EXPECT_FALSE (instance.audioPorts->get (p, 2, true, &mainIn));
    EXPECT_FALSE (instance.audioPorts->get (p, 1, false, &mainOut));

    for (const auto* port : { &mainIn, &sidechain, &mainOut })
    {
        EXPECT_EQ (port->channel_count, 2u);
        EXPECT_STREQ (port->port_type, CLAP_PORT_STEREO);
    }
    EXPECT_NE (mainIn.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_NE (mainOut.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_EQ (sidechain.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_NE (mainIn.id, sidechain.id);
    // Only main in and main out are paired for in-place processing; the sidechain is not a main
    // port and has no pair.
    EXPECT_EQ (mainIn.in_place_pair, mainOut.id);
    EXPECT_EQ (sidechain.in_place_pair, CLAP_INVALID_ID);
    EXPECT_STREQ (sidechain.name, "Sidechain");

    ASSERT_EQ (instance.notePorts->count (p, true), 1u);
    EXPECT_EQ (instance.notePorts->count (p, false), 0u);
    clap_note_port_info_t midi {};
    ASSERT_TRUE (instance.notePorts->get (p, 0, true, &midi));
    EXPECT_NE (midi.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
    EXPECT_EQ (midi.preferred_dialect, (uint32_t) CLAP_NOTE_DIALECT_MIDI);
}

// One row per parameter, in the order the plugin lists them.
struct ParameterRow
{
    const char* id;
    const char* name;
    // A default below the minimum marks unitSerial, whose default differs from instance to
    // instance.
    double min, max, defaultValue; // defaultValue < min: drawn per instance
    bool stepped, automatable;
};

const ParameterRow parameterTable[] = {
    { "mode", "Mode", 0, 9, 0, true, true },
    { "amount", "Amount", 0, 100, 50, false, true },
    { "toneLow", "Tone Low", -6, 6, 0, false, true },
    { "toneHigh", "Tone High", -6, 6, 0, false, true },
    { "mix", "Mix", 0, 100, 100, false, true },
    { "gain", "Gain", -12, 12, 0, false, true },
    { "character", "Character", 0, 3, 0, true, true },
    { "bypass", "Bypass", 0, 1, 0, true, true },
    { "os", "Oversampling", 0, 3, 1, true, true },
    { "autoGain", "Auto-gain", 0, 1, 0, true, true },
    { "headroom", "Headroom", 12, 24, 18, false, true },
    { "unitSerial", "Unit Serial", 1, 9999, -1, true, false },
    { "tolerance", "Tolerance", 0, 2, 1, true, false },
};

TEST (ClapParams, ThirteenParametersWithIdsRangesDefaultsAndFlags)
{
    TestHost host;
    Instance instance (host);
    const auto* p = instance.plugin;
    ASSERT_EQ (instance.params->count (p), 13u);

    std::set<clap_id> ids;
    for (uint32_t i = 0; i < 13; ++i)
    {
        const auto& row = parameterTable[i];
        clap_param_info_t info {};
        ASSERT_TRUE (instance.params->get_info (p, i, &info));
        SCOPED_TRACE (row.id);

        // The VST3 wrapper's number for the same parameter ID.
        EXPECT_EQ (info.id, (clap_id) juce::String (row.id).hashCode() & 0x7fffffffu);
        ids.insert (info.id);
        EXPECT_STREQ (info.name, row.name);
        EXPECT_EQ (info.min_value, row.min);
        EXPECT_EQ (info.max_value, row.max);
        if (row.defaultValue >= row.min)
            EXPECT_EQ (info.default_value, row.defaultValue);
        else
            EXPECT_TRUE (info.default_value >= 2 && info.default_value <= 9999 && info.default_value == std::floor (info.default_value));
        EXPECT_EQ (instance.value (info.id), info.default_value);

        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, row.stepped);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, row.automatable);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, std::strcmp (row.id, "bypass") == 0);
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_MODULATABLE), 0u);
    }
    // Thirteen distinct IDs mean no two parameter IDs hash to the same number.
    EXPECT_EQ (ids.size(), 13u);

    clap_param_info_t info {};
    EXPECT_FALSE (instance.params->get_info (p, 13, &info));
    double v = 0;
    EXPECT_FALSE (instance.params->get_value (p, CLAP_INVALID_ID, &v));
}

std::string textOf (const Instance& instance, clap_id id, double value)
{
    // Filled beforehand, so a call that returns true without writing anything shows up as
    // "untouched".
    char text[CLAP_NAME_SIZE] = "untouched";
    EXPECT_TRUE (instance.params->value_to_text (instance.plugin, id, value, text, sizeof (text)));
    return text;
}

TEST (ClapParams, TextRoundTripUsesTheParameterTexts)
{
    TestHost host;
    Instance instance (host);
    // The same parameters in this process: the texts must be theirs, as in the VST3.
    MirraProcessor reference;

    for (uint32_t i = 0; i < 13; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        const clap_id id = instance.idOf (row.name);
        auto* juceParameter = reference.parameters.getParameter (row.id);
        ASSERT_NE (juceParameter, nullptr);

        // Continuous parameters are tested a quarter off their midpoint, so Amount uses 50.25;
        // stepped ones use the lower middle step, so Mode uses 4.
        const double mid = row.stepped ? std::floor ((row.min + row.max) / 2) : (row.min + row.max) / 2 + 0.25;
        for (const double v : { row.min, row.max, mid })
        {
            const auto text = textOf (instance, id, v);
            // Text is compared with the parameter's own text at the normalised value.
            EXPECT_EQ (text, juceParameter->getText (juceParameter->convertTo0to1 ((float) v), 128).toStdString());

            double back = -1;
            ASSERT_TRUE (instance.params->text_to_value (instance.plugin, id, text.c_str(), &back)) << text;
            // Each text read back must give the same text again.
            EXPECT_EQ (textOf (instance, id, back), text);
            if (row.stepped)
                EXPECT_EQ (back, v);
            else
                EXPECT_NEAR (back, v, 0.5) << text; // within the text's last digit
        }
    }

    struct Case
    {
        const char* name;
        double value;
        const char* text;
    };
    for (const auto& c : { Case { "Mode", 2, "Bus Glue" }, Case { "Amount", 50, "50 %" }, Case { "Gain", -3.5, "-3.5 dB" },
                           Case { "Bypass", 1, "On" }, Case { "Oversampling", 0, "1x" }, Case { "Character", 3, "Air" },
                           Case { "Headroom", 20, "0 dBFS = +20.0 dBu" }, Case { "Unit Serial", 46, "046-0046" },
                           Case { "Tolerance", 2, "Vintage" } })
    {
        const clap_id id = instance.idOf (c.name);
        EXPECT_EQ (textOf (instance, id, c.value), c.text);
        double back = -1;
        EXPECT_TRUE (instance.params->text_to_value (instance.plugin, id, c.text, &back));
        EXPECT_EQ (back, c.value) << c.text;
    }

    // Stepped values are truncated and everything is limited to the range, as the CLAP rules say.
    EXPECT_EQ (textOf (instance, instance.idOf ("Mode"), 2.9), "Bus Glue");
    EXPECT_EQ (textOf (instance, instance.idOf ("Gain"), 40.0), "+12.0 dB");

    // A four-byte buffer holds three characters and the terminator: "Bus Glue" is cut to "Bus",
    // and the call still succeeds.
    char small[4];
    EXPECT_TRUE (instance.params->value_to_text (instance.plugin, instance.idOf ("Mode"), 2, small, sizeof (small)));
    EXPECT_STREQ (small, "Bus");
    // An unknown ID fails both ways.
    EXPECT_FALSE (instance.params->value_to_text (instance.plugin, CLAP_INVALID_ID, 0, small, sizeof (small)));
    double v = 0;
    EXPECT_FALSE (instance.params->text_to_value (instance.plugin, CLAP_INVALID_ID, "1", &v));
}
} // namespace
} // namespace mirra::test
