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

    // Shown once the user has answered the dialog, not before; the other editor's answer to a
    // dialog of its own does not count for it.
    EXPECT_FALSE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
    auto& shower = a.dialogs.isEmpty() ? second : first;
    auto& other = a.dialogs.isEmpty() ? first : second;
    other.noticeDismissed (test.checker.getInfo());
    EXPECT_FALSE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
    shower.noticeDismissed (test.checker.getInfo());
    EXPECT_TRUE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
}

// The host's way with editors: one made and dropped at once, then the one the user sees, while
// the check's result arrives at any point. The notice reaches an editor that stays (the next one
// to open when its own closed unanswered) and counts as shown only when the user answers it.
TEST_F (EditorLinkTest, ACriticalNoticeReachesAnEditorThatStays)
{
    struct Editor
    {
        explicit Editor (UpdateChecker& checker) : link (checker), record (link) { link.opened(); }
        EditorLink link;
        LinkRecord record;
    };
    const auto shownKey = [] { return tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"); };

    enum class Result { whileNoneOpen, toTheFirst, toBoth };
    struct Case
    {
        const char* name;
        Result result;
        bool shownEarlier; // the settings say another process showed it
        int dialogs[3];    // of the first, second and third editor
    };
    const Case cases[] = {
        { "posted between the first and the second", Result::whileNoneOpen, false, { 0, 1, 0 } },
        { "shown by the first, closed unanswered", Result::toTheFirst, false, { 1, 1, 0 } },
        { "both open, the one showing it closes", Result::toBoth, false, { 1, 0, 1 } },
        { "another process showed it", Result::whileNoneOpen, true, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        if (c.shownEarlier)
            tavrin::settings::setFlag ("criticalShown_1.0.2", true);
        TestChecker test (serving ("critical.json"));
        std::unique_ptr<Editor> editors[3];
        int dialogs[3] {};

        editors[0] = std::make_unique<Editor> (test.checker);
        if (c.result == Result::toBoth)
            editors[1] = std::make_unique<Editor> (test.checker);
        if (c.result != Result::whileNoneOpen)
            check (test, editors[0]->link, false);
        if (editors[1] != nullptr && editors[1]->record.dialogs.size() > 0)
            std::swap (editors[0], editors[1]); // the first is the one showing it
        dialogs[0] = editors[0]->record.dialogs.size();
        editors[0].reset();
        if (c.result == Result::whileNoneOpen)
        {
            ASSERT_TRUE (test.checker.run (true));
            test.checker.sendChangeMessage(); // no one listens
        }
        EXPECT_EQ (shownKey(), c.shownEarlier) << c.name << ": nothing was answered";

        for (int i : { 1, 2 })
        {
            if (editors[i] == nullptr)
                editors[i] = std::make_unique<Editor> (test.checker);
            pumpMessagesUntil ([] { return false; }, 30);
            dialogs[i] = editors[i]->record.dialogs.size();
            if (i == 1 && c.result == Result::toBoth)
                editors[1].reset(); // it showed nothing, so leaves nothing behind
            else if (dialogs[i] > 0)
            {
                EXPECT_FALSE (shownKey()) << c.name;
                editors[i]->link.noticeDismissed (test.checker.getInfo());
            }
        }

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (dialogs[i], c.dialogs[i]) << c.name << ", editor " << i;
        EXPECT_TRUE (shownKey()) << c.name;
    }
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
