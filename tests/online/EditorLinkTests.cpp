#include "OnlineTestSupport.h"

#include "core/Settings.h"
#include "online/EditorLink.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavrin::online;
using namespace mirra::online::test;

// What one link's callbacks were called with.
struct LinkRecord
{
    explicit LinkRecord (EditorLink& link)
    {
        link.onUpdateStateChanged = [this] { ++stateChanges; };
        link.onUpdateAvailable = [this] (const UpdateInfo& info) { dialogs.add (info.latest); };
        link.onUpdateStatus = [this] (const juce::String& text) { statuses.add (text); };
    }
    int stateChanges = 0;
    juce::StringArray dialogs, statuses;
};

class EditorLinkTest : public CleanSettings
{
protected:
    static HttpFunction serving (const juce::String& feed)
    {
        return [feed] (const juce::URL&, const juce::String&, int) { return feed.isEmpty() ? juce::String() : feeds().text (feed); };
    }

    // Runs one check through the checker's job and delivers its change.
    static void check (TestChecker& test, EditorLink& link, bool manual)
    {
        ChangeCounter counter (test.checker);
        if (manual)
            link.checkNow();
        else
            test.checker.checkNow();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.changes > 0; }, 5000));
    }
};

TEST_F (EditorLinkTest, EachKindOfResultReachesTheRightCallback)
{
    const juce::String upToDate ("You're up to date: MIRRA-46 1.0.1 is the latest version.");
    const juce::String couldNot ("Could not check for updates. Check the connection and try again later.");
    struct Case
    {
        const char* name;
        const char* feed;
        bool manual;
        juce::StringArray dialogs, statuses;
    };
    const Case cases[] = {
        { "auto, network down", "", false, {}, {} },
        { "auto, up to date", "current.json", false, {}, {} },
        { "auto, update", "good.json", false, {}, {} },
        { "auto, critical update", "critical.json", false, { "1.0.2" }, {} },
        { "manual, network down", "", true, {}, { couldNot } },
        { "manual, up to date", "current.json", true, {}, { upToDate } },
        { "manual, update", "good.json", true, { "1.0.2" }, {} },
        { "manual, critical update", "critical.json", true, { "1.0.2" }, {} },
    };
    for (const auto& c : cases)
    {
        SetUp();
        TestChecker test (serving (c.feed));
        EditorLink link (test.checker);
        LinkRecord record (link);
        check (test, link, c.manual);
        EXPECT_EQ (record.stateChanges, 1) << c.name;
        EXPECT_EQ (record.dialogs, c.dialogs) << c.name;
        EXPECT_EQ (record.statuses, c.statuses) << c.name;
        EXPECT_FALSE (link.manualCheckPending) << c.name;
    }
}

TEST_F (EditorLinkTest, ACriticalUpdateOpensOneDialogAcrossEditorsAndChecks)
{
    TestChecker test (serving ("critical.json"));
    EditorLink silent (test.checker); // an editor whose dialog callback is not bound yet
    silent.onUpdateStateChanged = [] {};
    EditorLink first (test.checker), second (test.checker);
    LinkRecord a (first), b (second);

    check (test, first, false);
    check (test, first, false);
    EXPECT_EQ (a.dialogs.size() + b.dialogs.size(), 1);
    EXPECT_EQ (a.stateChanges, 2);
    EXPECT_EQ (b.stateChanges, 2);
    EXPECT_TRUE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
}

TEST_F (EditorLinkTest, AManualCheckDroppedWhileACheckRunsIsAnsweredByThatCheck)
{
    juce::WaitableEvent release;
    TestChecker test ([&release] (const juce::URL&, const juce::String&, int)
                      {
                          release.wait (5000);
                          return feeds().text ("current.json");
                      });
    EditorLink link (test.checker);
    LinkRecord record (link);
    ChangeCounter counter (test.checker);

    test.checker.checkNow();  // an automatic-looking check holds the slot
    link.checkNow();          // dropped by the slot, but now pending
    EXPECT_TRUE (link.manualCheckPending);
    release.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.changes > 0; }, 5000));
    EXPECT_FALSE (link.manualCheckPending);
    EXPECT_EQ (record.statuses, juce::StringArray ("You're up to date: MIRRA-46 1.0.1 is the latest version."));
}

TEST_F (EditorLinkTest, ALinkMadeWhileAChangeIsPendingLeavesItToTheOthers)
{
    TestChecker test (serving ("critical.json"));
    EditorLink existing (test.checker);
    LinkRecord before (existing);
    ASSERT_TRUE (test.checker.run (true));
    test.checker.sendChangeMessage(); // pending, not delivered yet

    EditorLink late (test.checker);
    LinkRecord after (late);
    EXPECT_EQ (before.stateChanges, 1);
    EXPECT_EQ (before.dialogs.size(), 1);
    EXPECT_EQ (after.stateChanges, 0);
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (after.stateChanges, 0);
}
} // namespace
