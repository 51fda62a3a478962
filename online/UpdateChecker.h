#pragma once

#include "online/HttpRequest.h"
#include "online/OnlineJobs.h"
#include "online/ProductInfo.h"
#include "online/SignedJson.h"
#include "online/UpdateInfo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin::online
{
// Finds out whether a newer version exists: fetches the signed feed on a job, keeps the result
// under a lock and announces every finished check with a change message on the message thread.
class UpdateChecker : public juce::ChangeBroadcaster
{
public:
    enum State
    {
        notChecked = 0,
        upToDate = 1,
        updateAvailable = 2,
        failed = 3
    };

    // What a checker is built from; the process's checker uses the real transport, the built-in
    // key, job slot 0 and the address getUpdateUrl gives. Tests bring their own.
    struct Seam
    {
        HttpFunction http;
        juce::RSAKey feedKey;
        std::unique_ptr<Job>* slot = nullptr;
        juce::String address;
    };

    static UpdateChecker& instance();

    explicit UpdateChecker (Seam seam);
    ~UpdateChecker() override;

    void checkIfDue();
    void checkNow();
    bool run (bool force);

    // Keeps what a verified feed offers: an update when it names a newer version than this
    // one, else "up to date". True for an update. Announces nothing by itself.
    bool adopt (UpdateInfo offered);

    UpdateInfo getInfo() const;
    bool isUpdateAvailable() const;

    // The critical notice, message thread only. A critical update is announced until the user
    // has dismissed its notice once (the settings remember it across processes); while one
    // editor of this process shows it, no other does. A notice handed out is held for its
    // taker until criticalNoticeSeen (dismissed by the user) or releaseCriticalNotice (closed
    // unseen, so the next editor shows it again).
    std::optional<UpdateInfo> claimCriticalNotice();
    void criticalNoticeSeen (const juce::String& version);
    void releaseCriticalNotice (const juce::String& version);

    static bool getCheckForUpdates();
    static void setCheckForUpdates (bool shouldCheck);
    static juce::URL getUpdateUrl();
    static juce::RSAKey loadFeedKey();

    static constexpr int connectTimeoutMs = 5000;
    static constexpr juce::int64 checkIntervalMs = 24 * 60 * 60 * 1000;

private:
    void startCheck (bool force);
    void postChange();
    bool runChecked (bool force);

    HttpFunction http;
    juce::RSAKey feedKey;
    juce::String currentVersion { productVersion };
    mutable std::mutex lock;
    UpdateInfo info;
    bool updateAvailableFlag = false;
    std::atomic<bool> autoCheckStarted { false };
    juce::String criticalOnScreen; // the version whose notice an editor holds; message thread

public:
    std::atomic<int> state { notChecked };

private:
    std::unique_ptr<Job>* slot = nullptr;
    juce::String address;
    // Cleared when the checker goes, so that a change posted by a late job is dropped.
    std::shared_ptr<std::atomic<UpdateChecker*>> alive;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
} // namespace tavrin::online
