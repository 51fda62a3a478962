/*
 * Keeps one lazily made PropertiesFile per process behind a lock and hands out shared references
 * to it. Once a MessageManager exists, a DeletedAtShutdown releaser is registered so JUCE's
 * shutdown drops the process's reference; release() does the same by hand, and the next file()
 * reads the file again. The sarvik part stores string lists as one newline-joined value, skipping
 * blank entries on reading and entries with control characters on writing.
 */
#include "core/Settings.h"

#include <juce_events/juce_events.h>

namespace tavrin::settings
{
namespace
{
struct Holder
{
    juce::CriticalSection creationLock;
    std::shared_ptr<juce::PropertiesFile> object;
    bool releaserRegistered = false;
};

Holder& holder()
{
    // A function-local static, created on first call from any thread with the initialisation C++
    // makes thread-safe.
    static Holder instance;
    return instance;
}

// Drops the process's reference; a holder elsewhere keeps the object until it lets go, and
// the last one to go writes any pending change.
void dropObject (bool releaserGone)
{
    // Declared outside the lock, so when this was the last reference the PropertiesFile is
    // destroyed, writing pending changes, only after the lock is released.
    std::shared_ptr<juce::PropertiesFile> dropped;
    {
        auto& h = holder();
        const juce::ScopedLock sl (h.creationLock);
        dropped = std::move (h.object);
        h.object.reset();
        // Only the releaser's own destruction clears the flag, so release() never leads to a
        // second Releaser while the first still lives.
        if (releaserGone)
            h.releaserRegistered = false;
    }
}

class Releaser : public juce::DeletedAtShutdown
{
public:
    Releaser() = default;
    ~Releaser() override { dropObject (true); }

    JUCE_DECLARE_NON_COPYABLE (Releaser)
};
} // namespace

juce::String criticalShownKey (const juce::String& version) { return keys::criticalShownPrefix + version; }

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "settings";
    o.filenameSuffix = ".xml";
    o.folderName = juce::String ("Tavrin DSP") + "/" + "MIRRA-46";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // Zero makes JUCE write the file on every change instead of after a delay.
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File location()
{
    const auto o = options();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (o.folderName)
        .getChildFile (o.applicationName + o.filenameSuffix);
}

std::shared_ptr<juce::PropertiesFile> file()
{
    auto& h = holder();
    const juce::ScopedLock sl (h.creationLock);

    if (h.object == nullptr)
        h.object = std::make_shared<juce::PropertiesFile> (location(), options());

    // DeletedAtShutdown objects are deleted during the message manager's shutdown, so the releaser
    // waits until one exists; a call before that still creates the settings object, and a later
    // call registers the releaser.
    if (! h.releaserRegistered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        h.releaserRegistered = true;
        new Releaser(); // owned by JUCE's shutdown list
    }

    return h.object;
}

bool flag (const char* key, bool fallback) { return file()->getBoolValue (key, fallback); }

void setFlag (const char* key, bool value)
{
    const auto settings = file();
    settings->setValue (key, value);
    // Writes only when a value actually changed.
    settings->saveIfNeeded();
}

void release() { dropObject (false); }
} // namespace tavrin::settings

namespace sarvik
{
bool isControlCharacter (juce::juce_wchar c)
{
    // For example tab (0x09), DEL (0x7f) and 0x85 all count.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControlCharacter (*p))
            return true;
    return false;
}

juce::StringArray readSettingsList (const juce::String& key)
{
    juce::StringArray lines;
    lines.addLines (tavrin::settings::file()->getValue (key, {}));

    juce::StringArray entries;
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            entries.add (line);
    return entries;
}

void writeSettingsList (const juce::String& key, const juce::StringArray& entries)
{
    juce::StringArray kept;
    for (const auto& e : entries)
        if (! hasControlCharacter (e))
            kept.add (e);

    const auto settings = tavrin::settings::file();
    settings->setValue (key, kept.joinIntoString ("\n"));
    settings->saveIfNeeded();
}
} // namespace sarvik
