/*
 * Resolves the test process's folders: home straight from HOME, documents and configuration
 * through JUCE's special locations, and screenshots from a build-time path.
 */
#include "support/TestEnvironment.h"

#include "TestPaths.h"

#include <cstdlib>

namespace mirra::test
{
juce::File homeFolder() { return juce::File (juce::String (std::getenv ("HOME"))); }
juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File configFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

juce::File screenshotFolder()
{
    const juce::File folder (MIRRA_SCREENSHOT_DIR);
    // Called on every use; a folder that already exists is left as it is.
    folder.createDirectory();
    return folder;
}
} // namespace mirra::test
