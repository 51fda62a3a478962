/*
 * Builds the about card's data for this product: fixed texts, three embedded SVG images, the
 * version and build, and callbacks for the update row and the manual key. The update callback
 * turns the update checker's state into the card's four-value code. The manual callback tries a
 * local PDF in each search folder, then opens the online manual page in every case. loadDrawable
 * turns an embedded logo file into a Drawable, or null.
 */
#include "browser/AboutInfo.h"

#include "core/SafeFiles.h"
#include "core/SystemOpener.h"
#include "online/OnlineAddresses.h"
#include "online/ProductInfo.h"
#include "online/UpdateChecker.h"

#include "editor/EmbeddedFiles.h"
#include "editor/Palette.h"

namespace sarvik::ui
{
namespace
{
const char* const company = "Tavrin DSP";
const char* const product = tavrin::online::productName;
} // namespace

juce::String websiteUrl() { return tavrin::online::addresses::website; }
juce::String manualPageUrl() { return tavrin::online::addresses::manual; }
juce::String manualFileName() { return juce::String (product) + "-User-Manual.pdf"; }

tavrin::AboutInfo aboutInfo()
{
    tavrin::AboutInfo info;
    info.wordmark = "MIRRA";
    info.subtitle = "OPTICAL TONE SHAPER";
    // An image is null when its embedded file is absent, empty or not valid SVG; the unique_ptr
    // from loadDrawable converts into the card's shared_ptr field.
    info.icon = loadDrawable ("mirra-app-icon.svg");
    info.logo = loadDrawable ("mirra-wordmark-reversed.svg");
    info.makerLogo = loadDrawable ("tavrin-horizontal-reversed.svg");
    info.version = tavrin::online::productVersion;
    info.build = tavrin::online::productBuild;
    info.trademark = "MIRRA-46 and Tavrin DSP are trademarks of Tavrin DSP.";
    info.manualUrl = manualPageUrl();
    info.website = websiteUrl();
    info.accent = tavrin::palette::teal;
    // Both actions look at the update checker and the folders when they are called, not when this
    // info is built.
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

    // An available update takes precedence over the raw state and gives code 2 with the latest
    // version text.
    if (checker.isUpdateAvailable())
    {
        result.state = 2;
        result.latest = checker.getInfo().latest;
        return result;
    }

    // updateAvailable without isUpdateAvailable counts as up to date (1), failed gives 3, and
    // every other state gives 0.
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
    folders.add (tavrin::files::userDataFolder());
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

    // Reached both after a local PDF opened and after none did.
    tavrin::openLink (manualPageUrl());
}

std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& embeddedFileName)
{
    const auto file = tavrin::embedded::find (tavrin::embedded::logos(), embeddedFileName);
    // A missing or zero-length entry gives null rather than an empty drawable.
    if (! file.exists() || file.size <= 0)
        return nullptr;

    // The bytes are read as UTF-8 text; SVG that fails to parse also gives null.
    if (auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (file.data, file.size)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}
} // namespace sarvik::ui
