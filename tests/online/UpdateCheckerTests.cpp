/*
 * Drives the update checker through a fake HTTP transport that serves named feed fixtures. It
 * checks the state and info each feed yields, the once-a-day gate on automatic checks, the feed
 * address override, the on/off setting for automatic checks and the per-version bookkeeping of
 * critical notices. FakeServer hands each checker a lambda that captures the server itself, so the
 * server must outlive every TestChecker built from it. Each request records the URL it was sent to
 * and what the last-check setting held at that moment. UpdateCheckerRun builds on CleanSettings
 * and adds a helper that writes the last-check time in milliseconds.
 */
#include "OnlineTestSupport.h"

#include "core/Settings.h"
#include "online/OnlineAddresses.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavrin::online;
using namespace mirra::online::test;
namespace keys = tavrin::settings::keys;

// A transport that answers with one of the signed feeds and notes what the settings held when
// it was called.
struct FakeServer
{
    // Name of the fixture to serve; an empty name makes the transport return an empty body, which
    // the first test expects to end in the failed state.
    juce::String feed = "good.json";
    int requests = 0;
    // Read while the request is in flight, so a value here proves the timestamp was written before
    // the request went out, not after the answer came back.
    juce::String lastCheckSeen;
    juce::String urlSeen;

    HttpFunction function()
    {
        // Captures this, so copying or moving the FakeServer after calling function() would leave
        // the lambda writing into the old object.
        return [this] (const juce::URL& url, const juce::String&, int)
        {
            ++requests;
            // toString (true) keeps any query parameters, so the comparison sees the whole
            // address.
            urlSeen = url.toString (true);
            lastCheckSeen = tavrin::settings::file()->getValue (keys::lastUpdateCheck);
            return feed.isEmpty() ? juce::String() : feeds().text (feed);
        };
    }
};

class UpdateCheckerRun : public CleanSettings
{
protected:
    static void setLastCheck (juce::int64 ms)
    {
        // Stored as a decimal string of milliseconds, the same form the gate test reads back with
        // getLargeIntValue.
        tavrin::settings::file()->setValue (keys::lastUpdateCheck, juce::String (ms));
    }
};

TEST_F (UpdateCheckerRun, ResultOfEachKindOfFeed)
{
    struct Case
    {
        const char* feed;
        int state;
        bool available;
    };
    // Only the good feed reports an update with latest "1.0.2"; the current feed is up to date;
    // every rejected fixture and the empty body leave the checker failed with nothing available.
    const Case cases[] = {
        { "good.json", UpdateChecker::updateAvailable, true },
        { "current.json", UpdateChecker::upToDate, false },
        { "wrong-product.json", UpdateChecker::failed, false },
        { "product-number.json", UpdateChecker::failed, false },
        { "latest-number.json", UpdateChecker::failed, false },
        { "changed-byte.json", UpdateChecker::failed, false },
        { "", UpdateChecker::failed, false },
    };
    for (const auto& c : cases)
    {
        FakeServer server;
        server.feed = c.feed;
        TestChecker test (server.function());
        // run (true) forces the check past the daily gate and returns whether an update is
        // available.
        EXPECT_EQ (test.checker.run (true), c.available) << c.feed;
        EXPECT_EQ (test.checker.state.load(), c.state) << c.feed;
        EXPECT_EQ (test.checker.isUpdateAvailable(), c.available) << c.feed;
        // latest is filled only when an update is found; up-to-date and failed results both leave
        // it empty.
        EXPECT_EQ (test.checker.getInfo().latest, c.available ? "1.0.2" : "") << c.feed;
    }

    // A fresh server serves good.json by default, used here to check every field parsed from a
    // full feed.
    FakeServer server;
    TestChecker test (server.function());
    ASSERT_TRUE (test.checker.run (true));
    const auto info = test.checker.getInfo();
    EXPECT_EQ (info.released, "2026-12-01");
    EXPECT_EQ (info.download, "https://tavrin-dsp.example/download/mirra-46-1.0.2.exe");
    EXPECT_EQ (info.notes, juce::StringArray ("Faster preset loading", "Fixes a click when bypassing"));
    EXPECT_FALSE (info.critical);

    // Members of the wrong type read as missing.
    server.feed = "loose-types.json";
    // Still a successful check: wrong-typed members do not fail the feed, they come back empty or
    // false while the notes list is still read.
    ASSERT_TRUE (test.checker.run (true));
    const auto loose = test.checker.getInfo();
    EXPECT_FALSE (loose.critical);
    EXPECT_EQ (loose.released, "");
    EXPECT_EQ (loose.download, "");
    EXPECT_EQ (loose.notes, juce::StringArray ("Plain", "3"));
}

TEST_F (UpdateCheckerRun, TheDailyGateAndWhereTheFeedComesFrom)
{
    FakeServer server;
    TestChecker test (server.function(), {});
    // Taken before the first run, so the 60 s tolerance below covers the time the run itself
    // takes.
    const auto now = juce::Time::currentTimeMillis();

    // Never checked: due. The time is stored before the request goes out.
    EXPECT_TRUE (test.checker.run (false));
    EXPECT_EQ (server.requests, 1);
    EXPECT_NEAR (server.lastCheckSeen.getLargeIntValue(), now, 60000);
    EXPECT_EQ (server.urlSeen, addresses::updateFeed);

    // Within 24 hours: skipped, nothing changes, the earlier result stands.
    server.feed = "current.json";
    // A skipped run returns the earlier result (update available), not what current.json would
    // give, and sends no request.
    EXPECT_TRUE (test.checker.run (false));
    EXPECT_EQ (server.requests, 1);
    EXPECT_EQ (test.checker.state.load(), UpdateChecker::updateAvailable);

    // Forced: ignores the gate. The "updateUrl" setting overrides the built-in address.
    tavrin::settings::file()->setValue (keys::updateUrl, "http://127.0.0.1:9/feed.json");
    // False now because current.json reports the running version as latest.
    EXPECT_FALSE (test.checker.run (true));
    EXPECT_EQ (server.requests, 2);
    EXPECT_EQ (server.urlSeen, "http://127.0.0.1:9/feed.json");
    EXPECT_EQ (test.checker.state.load(), UpdateChecker::upToDate);

    // More than a day ago: due. In the future (a clock once set wrong): due as well.
    for (const auto last : { now - UpdateChecker::checkIntervalMs - 1000, now + 10 * UpdateChecker::checkIntervalMs })
    {
        setLastCheck (last);
        const auto before = server.requests;
        // The result is ignored; only the request count matters here.
        test.checker.run (false);
        EXPECT_EQ (server.requests, before + 1) << last;
    }
}

TEST_F (UpdateCheckerRun, AutomaticCheckStartsOncePerCheckerAndOnlyWhenEnabled)
{
    FakeServer server;
    {
        // With automatic checks off, checkIfDue must not start a request; the 100 ms sleep gives
        // any background work time to show up.
        UpdateChecker::setCheckForUpdates (false);
        EXPECT_FALSE (UpdateChecker::getCheckForUpdates());
        TestChecker test (server.function());
        test.checker.checkIfDue();
        juce::Thread::sleep (100);
        EXPECT_EQ (server.requests, 0);
        EXPECT_EQ (test.slot, nullptr);
    }

    UpdateChecker::setCheckForUpdates (true);
    TestChecker test (server.function());
    ChangeCounter changes (test.checker);
    // The automatic check reports back through a change broadcast; pumpMessagesUntil waits up to 5
    // s for the first one.
    test.checker.checkIfDue();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.changes == 1; }, 5000));
    // Resetting the last check to 0 makes the gate due again, yet the second checkIfDue sends
    // nothing: each checker starts its automatic check at most once.
    setLastCheck (0);
    test.checker.checkIfDue();
    juce::Thread::sleep (100);
    EXPECT_EQ (server.requests, 1);

    test.checker.checkNow(); // manual checks ignore both gates
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.changes == 2; }, 5000));
    EXPECT_EQ (server.requests, 2);
}

TEST_F (UpdateCheckerRun, ACriticalUpdateIsAnnouncedOncePerVersionAlsoAfterARestart)
{
    FakeServer server;
    // A feed whose latest version, 1.0.2, is marked critical.
    server.feed = "critical.json";
    {
        TestChecker test (server.function());
        // Before any run there is no info, so nothing can be claimed.
        EXPECT_FALSE (test.checker.claimCriticalNotice().has_value());
        ASSERT_TRUE (test.checker.run (true));
        // The first claim returns the info; later claims are empty until the holder releases it or
        // the user answers.
        EXPECT_TRUE (test.checker.claimCriticalNotice().has_value());
        EXPECT_FALSE (test.checker.claimCriticalNotice().has_value()) << "one editor shows it at a time";

        // Closed before the user answered: not shown, so it is due again.
        test.checker.releaseCriticalNotice ("1.0.2");
        // Releasing does not record the notice as shown; only criticalNoticeSeen writes the
        // criticalShown_ flag for that version.
        EXPECT_FALSE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
        const auto again = test.checker.claimCriticalNotice();
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (again->latest, "1.0.2");
        EXPECT_TRUE (again->critical);

        // Another version's release leaves the claim alone; the user's answer ends it.
        test.checker.releaseCriticalNotice ("1.0.3");
        EXPECT_FALSE (test.checker.claimCriticalNotice().has_value());
        test.checker.criticalNoticeSeen ("1.0.2");
        EXPECT_FALSE (test.checker.claimCriticalNotice().has_value());
    }
    // Settings are reloaded from disk, so the flag written by criticalNoticeSeen must have been
    // saved, and a new checker must not offer 1.0.2 again.
    tavrin::settings::release(); // as after a restart: read from disk again
    EXPECT_TRUE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
    TestChecker restarted (server.function());
    ASSERT_TRUE (restarted.checker.run (true));
    EXPECT_FALSE (restarted.checker.claimCriticalNotice().has_value());

    // A feed without the critical mark never yields a claim.
    server.feed = "good.json"; // not critical
    TestChecker ordinary (server.function());
    ASSERT_TRUE (ordinary.checker.run (true));
    EXPECT_FALSE (ordinary.checker.claimCriticalNotice().has_value());
}
} // namespace
