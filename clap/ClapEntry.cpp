// The library's entry: one factory that offers one plug-in.
#include "clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
// The list must end with nullptr, since CLAP reads the feature strings up to that terminator.
const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr };

// The id in this descriptor is the only one createPlugin accepts, and pluginDescriptor hands out a
// pointer to this same object.
const clap_plugin_descriptor_t descriptor = {
    CLAP_VERSION_INIT,
    "com.tavrin-dsp.mirra46",
    "MIRRA-46",
    "Tavrin DSP",
    "https://tavrin-dsp.example",
    "",
    "",
    MIRRA_CLAP_VERSION,
    "OPTICAL TONE SHAPER",
    const_cast<const char**> (features),
};

uint32_t pluginCount (const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    // Only index 0 is valid, which matches the count of one above; any other index yields nullptr.
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    // A missing host, a missing id, a host whose CLAP version is not compatible, or an id that
    // differs from the descriptor's all yield nullptr, so no instance is made.
    if (host == nullptr || pluginId == nullptr || ! clap_version_is_compatible (host->clap_version)
        || std::strcmp (pluginId, descriptor.id) != 0)
        return nullptr;
    return tavrin::clap::ClapPlugin::create (descriptor, *host);
}

const clap_plugin_factory_t factory = { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*) { return true; }
void entryDeinit() {}

const void* entryFactory (const char* factoryId)
{
    // Only the plug-in factory id is answered; any other factory id, or none, yields nullptr.
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = { CLAP_VERSION_INIT, entryInit, entryDeinit, entryFactory };
