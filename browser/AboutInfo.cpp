#include "browser/AboutInfo.h"

#include "core/SystemOpener.h"
#include "online/UpdateChecker.h"

#include <LogoData.h>

namespace sarvik::ui
{
namespace
{
const char* const site = "https://tavrin-dsp.example";
const char* const company = "Tavrin DSP";
const char* const product = "MIRRA-46";
} // namespace

juce::String websiteUrl() { return site; }
juce::String manualPageUrl() { return juce::String (site) + "/" + "mirra-46" + "/manual"; }
juce::String manualFileName() { return juce::String (product) + "-User-Manual.pdf"; }

tavrin::AboutInfo aboutInfo()
{
    tavrin::AboutInfo info;
    info.wordmark = "MIRRA";
    info.subtitle = "OPTICAL TONE SHAPER";
    info.icon = loadDrawable ("mirra-app-icon.svg");
    info.logo = loadDrawable ("mirra-wordmark-reversed.svg");
    info.makerLogo = loadDrawable ("tavrin-horizontal-reversed.svg");
    info.version = "1.0.1";
    info.build = 22;
    info.trademark = "MIRRA-46 and Tavrin DSP are trademarks of Tavrin DSP.";
    info.manualUrl = manualPageUrl();
    info.website = websiteUrl();
    info.accent = juce::Colour (0xff2fa88e);
    info.update = [] { return aboutUpdate(); };
    info.openManual = [] { openManual(); };
    return info;
}

tavrin::AboutUpdate aboutUpdate()
{
    return aboutUpdate (tavrin::online::UpdateChecker::instance());
}

tavrin::AboutUpdate aboutUpdate (tavrin::online::UpdateChecker& checker)
{
    using State = tavrin::online::UpdateChecker::State;
    tavrin::AboutUpdate result;

    if (checker.isUpdateAvailable())
    {
        result.state = 2;
        result.latest = checker.getInfo().latest;
        return result;
    }

    switch (checker.state.load())
    {
        case State::upToDate:
        case State::updateAvailable: result.state = 1; break;
        case State::failed:          result.state = 3; break;
        default:                     result.state = 0; break;
    }
    return result;
}

juce::Array<juce::File> manualSearchFolders()
{
    juce::Array<juce::File> folders;
    folders.add (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // JUCE's "global applications" folder is /usr on Linux, which no install writes to; the
    // install script puts the manual under the user's data folder instead.
    const auto xdgData = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (xdgData))
        folders.add (juce::File (xdgData));
    else
        folders.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share"));
    return folders;
}

void openManual()
{
    openManual (manualSearchFolders());
}

void openManual (const juce::Array<juce::File>& searchFolders)
{
    for (const auto& folder : searchFolders)
    {
        const auto manual = folder.getChildFile (company).getChildFile (product).getChildFile (manualFileName());
        // A file that is there but refused by the opener counts as missing: look further.
        if (manual.existsAsFile() && tavrin::openPath (manual))
            break;
    }

    tavrin::openLink (manualPageUrl());
}

std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& embeddedFileName)
{
    for (int i = 0; i < LogoData::namedResourceListSize; ++i)
    {
        const auto* identifier = LogoData::namedResourceList[i];
        if (embeddedFileName != juce::String (LogoData::getNamedResourceOriginalFilename (identifier)))
            continue;

        int size = 0;
        const auto* bytes = LogoData::getNamedResource (identifier, size);
        if (bytes == nullptr || size <= 0)
            continue;

        if (auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (bytes, size)))
            if (auto drawable = juce::Drawable::createFromSVG (*xml))
                return drawable;
    }
    return nullptr;
}
} // namespace sarvik::ui
