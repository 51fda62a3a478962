/*
 * Runs the update check for the process. instance builds one checker with the real transport, the
 * built-in key and job slot 0. checkIfDue or checkNow starts a job; the job calls run, which
 * limits automatic checks to one per day, fetches the feed, verifies it and adopts what it offers.
 * Results sit under a lock. Every finished job posts a change message through the shared alive
 * pointer, and the critical-notice methods track on the message thread which version an editor is
 * showing.
 */
#include "online/UpdateChecker.h"

#include "core/Settings.h"
#include "online/FeedKey.h"
#include "online/FeedKeyData.h"
#include "online/OnlineAddresses.h"

namespace tavrin::online
{
namespace
{
juce::String textMember (const juce::var& object, const char* name)
{
    const auto& value = object[name];
    // Any member that is not a string reads as empty.
    return value.isString() ? value.toString() : juce::String();
}

UpdateInfo readInfo (const juce::var& feed)
{
    UpdateInfo offered;
    offered.latest = textMember (feed, "latest");
    offered.released = textMember (feed, "released");
    // Only a real JSON true counts; a string "true" or the number 1 does not.
    offered.critical = feed["critical"].isBool() && (bool) feed["critical"];
    const auto& download = feed["download"];
    if (download.isObject())
        offered.download = textMember (download, "win");
    // Plain values become note lines; a nested object or array is no note.
    if (const auto* notes = feed["notes"].getArray())
        for (const auto& note : *notes)
            if (note.isString() || note.isInt() || note.isInt64() || note.isBool() || note.isDouble())
                offered.notes.add (note.toString());
    return offered;
}
} // namespace

UpdateChecker& UpdateChecker::instance()
{
    // Built on the first call, so the feed key is unmasked once per process.
    static UpdateChecker checker ({ [] (const juce::URL& url, const juce::String& body, int timeoutMs)
                                    { return httpRequest (url, body, timeoutMs); },
                                    loadFeedKey(),
                                    &jobSlots()[0],
                                    {} });
    return checker;
}

UpdateChecker::UpdateChecker (Seam seam)
    : http (std::move (seam.http)),
      feedKey (seam.feedKey),
      slot (seam.slot != nullptr ? seam.slot : &jobSlots()[0]),
      address (std::move (seam.address)),
      alive (std::make_shared<std::atomic<UpdateChecker*>> (this))
{
}

UpdateChecker::~UpdateChecker()
{
    // Cleared first, so a change already posted finds null. The lock is held so no job can be
    // started in the slot while it is stopped.
    alive->store (nullptr);
    std::lock_guard<std::mutex> guard (jobsLock());
    stopJob (*slot, stopWaitMs);
}

void UpdateChecker::checkIfDue()
{
    // exchange makes the automatic check start at most once per checker, however many callers ask.
    // While the setting is off the flag stays unset, so a later call can still start it.
    if (getCheckForUpdates() && ! autoCheckStarted.exchange (true))
        startCheck (false);
}

void UpdateChecker::checkNow()
{
    startCheck (true);
}

void UpdateChecker::startCheck (bool force)
{
    // When the slot's previous job still runs, this check is dropped and no change is posted for
    // it.
    startJob (*slot, [this, force]
              {
                  runChecked (force);
                  // Posted after every finished check, success or not.
                  postChange();
              });
}

void UpdateChecker::postChange()
{
    auto target = alive;
    // The lambda holds its own copy of the shared pointer, so the flag outlives the checker.
    juce::MessageManager::callAsync ([target]
                                     {
                                         if (auto* checker = target->load())
                                             checker->sendChangeMessage();
                                     });
}

bool UpdateChecker::runChecked (bool force)
{
    // The change is posted whatever happens here; a failure inside the check is a failed check.
    try
    {
        return run (force);
    }
    catch (...)
    {
        state = failed;
        // A failure keeps the previous flag and info; only state changes.
        return isUpdateAvailable();
    }
}

bool UpdateChecker::run (bool force)
{
    const auto settings = tavrin::settings::file();
    const auto now = juce::Time::currentTimeMillis();
    if (! force)
    {
        // With last three hours ago, 3 h is less than the 24 h interval, so the cached answer
        // returns without a fetch.
        const auto last = settings->getValue (tavrin::settings::keys::lastUpdateCheck, tavrin::settings::defaults::lastUpdateCheck).getLargeIntValue();
        // A last check in the future (a clock once set wrong) does not hold checks back.
        if (last <= now && now - last < checkIntervalMs)
            return isUpdateAvailable();
    }

    // Saved before fetching, so a failed fetch still counts and the next automatic check waits a
    // full interval.
    settings->setValue (tavrin::settings::keys::lastUpdateCheck, juce::String (now));
    settings->saveIfNeeded();

    // A Seam address overrides the setting.
    const auto url = address.isNotEmpty() ? juce::URL (address) : getUpdateUrl();
    // With no transport the text is empty and verification fails.
    const auto text = http ? http (url, {}, connectTimeoutMs) : juce::String();
    const auto feed = parseVerifiedJson (text, feedKey);
    if (! feed.isObject() || ! feed["product"].isString() || feed["product"].toString() != productName
        || ! feed["latest"].isString())
    {
        state = failed;
        return isUpdateAvailable();
    }

    return adopt (readInfo (feed));
}

bool UpdateChecker::adopt (UpdateInfo offered)
{
    // "1.0.2" against "1.0.1" is newer; an equal or older version gives "up to date" and empty
    // info.
    const auto newer = offered.latest.isNotEmpty() && compareVersions (offered.latest, currentVersion) > 0;
    {
        // Flag and info change together under the lock, so getInfo and isUpdateAvailable never see
        // one without the other.
        std::lock_guard<std::mutex> guard (lock);
        updateAvailableFlag = newer;
        info = newer ? std::move (offered) : UpdateInfo();
    }
    state = newer ? updateAvailable : upToDate;
    return newer;
}

UpdateInfo UpdateChecker::getInfo() const
{
    std::lock_guard<std::mutex> guard (lock);
    return info;
}

bool UpdateChecker::isUpdateAvailable() const
{
    std::lock_guard<std::mutex> guard (lock);
    return updateAvailableFlag;
}

std::optional<UpdateInfo> UpdateChecker::claimCriticalNotice()
{
    auto offered = getInfo();
    // Refuses when the same version's notice is already held by an editor.
    if (! isUpdateAvailable() || ! offered.critical || offered.latest == criticalOnScreen)
        return std::nullopt;

    // The key names the version, so a newer critical version is shown even after an older one was
    // dismissed.
    const auto key = tavrin::settings::criticalShownKey (offered.latest);
    if (tavrin::settings::file()->getBoolValue (key, tavrin::settings::defaults::criticalShown))
        return std::nullopt;

    criticalOnScreen = offered.latest;
    return offered;
}

void UpdateChecker::criticalNoticeSeen (const juce::String& version)
{
    if (version.isEmpty())
        return;

    // Saved before the claim goes, so no editor can take the notice in between.
    tavrin::settings::setFlag (tavrin::settings::criticalShownKey (version).toRawUTF8(), true);
    releaseCriticalNotice (version);
}

void UpdateChecker::releaseCriticalNotice (const juce::String& version)
{
    // Only the held version releases the claim; a stale version leaves it alone.
    if (version == criticalOnScreen)
        criticalOnScreen.clear();
}

bool UpdateChecker::getCheckForUpdates()
{
    return tavrin::settings::flag (tavrin::settings::keys::checkForUpdates, tavrin::settings::defaults::checkForUpdates);
}

void UpdateChecker::setCheckForUpdates (bool shouldCheck)
{
    tavrin::settings::setFlag (tavrin::settings::keys::checkForUpdates, shouldCheck);
}

juce::URL UpdateChecker::getUpdateUrl()
{
    // The updateUrl setting wins when present; otherwise the built-in feed address is used.
    return juce::URL (tavrin::settings::file()->getValue (tavrin::settings::keys::updateUrl, addresses::updateFeed));
}

juce::RSAKey UpdateChecker::loadFeedKey()
{
    juce::RSAKey key;
    // A failed load gives an empty key, and verifySignedJson refuses everything with it.
    if (! loadMaskedKey (feedKeyData::masked, feedKeyData::label, feedKeyData::digestPrefix, key))
        return {};
    return key;
}
} // namespace tavrin::online
