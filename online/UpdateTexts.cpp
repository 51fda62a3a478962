/*
 * Builds the update strings the editor shows: the top-bar badge, the update dialog's title and
 * body, and the answers for each checker state. Release notes reach the dialog only through
 * noteLine, so a tab becomes a space and other control characters are dropped; for example
 * "a\tb\n" becomes "a b". The bullet and the status separator both use the character that
 * middleDot returns.
 */
#include "online/UpdateTexts.h"

#include "core/Settings.h"
#include "online/UpdateChecker.h"

namespace tavrin::online
{
namespace
{
juce::String middleDot()
{
    return juce::String::charToString (0x00b7);
}

// A note is one line of the dialog: no control character may break or garble it.
juce::String noteLine (const juce::String& note)
{
    juce::String line;
    // The result never has more characters than the note, so the note's UTF-8 size is enough room.
    line.preallocateBytes (note.getNumBytesAsUTF8());
    for (auto p = note.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\t')
            line += ' ';
        else if (! sarvik::isControlCharacter (c))
            line += c;
    }
    return line;
}
} // namespace

juce::String badgeText (bool updateAvailable, const UpdateInfo& info)
{
    // Without a known version the badge stays empty, even when an update is available.
    return updateAvailable && info.latest.isNotEmpty() ? "UPDATE " + info.latest : juce::String();
}

bool badgeKind (const juce::String& text)
{
    // True exactly for the texts badgeText makes when it is not empty.
    return text.startsWith ("UPDATE");
}

juce::String updateAvailableTitle()
{
    return "Update available";
}

juce::String updateAvailableText (const UpdateInfo& info)
{
    auto text = juce::String (productName) + " " + info.latest;
    if (info.released.isNotEmpty())
        text << " (" << info.released << ")";
    text << " is available.";
    for (const auto& note : info.notes)
        text << "\n" << noteBullet() << noteLine (note);
    return text;
}

juce::String updateStatusText (int state)
{
    if (state == UpdateChecker::upToDate)
        return "You're up to date: " + juce::String (productName) + " " + productVersion + " is the latest version.";
    // The update dialog covers this state, so there is no status line. Every other state,
    // including unknown values, gets the failure text.
    if (state == UpdateChecker::updateAvailable)
        return {};
    return "Could not check for updates. Check the connection and try again later.";
}

juce::String noteBullet()
{
    return middleDot() + " ";
}

juce::String statusSeparator()
{
    return " " + middleDot() + " ";
}
} // namespace tavrin::online
