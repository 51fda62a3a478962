// Alert windows are desktop windows: these tests need a display (Xvfb in CI).
#include "editor/Alerts.h"
#include "GuiProbes.h"

#include "core/SystemOpener.h"
#include "editor/LookAndFeel.h"
#include "online/UpdateTexts.h"

#include <gtest/gtest.h>

namespace
{
using mirra::test::pumpMessagesUntil;
using mirra::test::gui::buttonTexts;
using AlertPtr = juce::Component::SafePointer<juce::AlertWindow>;

tavrin::online::UpdateInfo update (const juce::String& link)
{
    tavrin::online::UpdateInfo info;
    info.latest = "1.0.2";
    info.released = "2026-12-01";
    info.download = link;
    info.notes = { "Faster preset browser", "Sharper panel art" };
    return info;
}

// What one dialog does with one key: its buttons, and the side effects once it has closed.
TEST (Alerts, KeysEndEachDialogWithItsResult)
{
    const juce::String link = "https://tavrin-dsp.example/download/mirra-46-1.0.2";

    struct Row
    {
        const char* what;
        std::function<juce::AlertWindow* (std::function<void()> onYes)> open;
        int key;
        juce::StringArray buttons;
        int yesRuns;
        juce::StringArray opened;
    };

    const auto ask = [] (std::function<void()> onYes)
    { return tavrin::askYesNo (nullptr, nullptr, "Save preset", "Replace it?", "REPLACE", "CANCEL", std::move (onYes)); };
    const auto message = [] (std::function<void()>) { return tavrin::showMessage (nullptr, nullptr, "MIRRA-46", "Saved."); };
    const auto updateWith = [] (juce::String l)
    { return [l] (std::function<void()>) { return tavrin::showUpdateAlert (nullptr, nullptr, update (l)); }; };

    const int ret = juce::KeyPress::returnKey, esc = juce::KeyPress::escapeKey;
    const Row rows[] = {
        { "yes/no, Return", ask, ret, { "REPLACE", "CANCEL" }, 1, {} },
        { "yes/no, Escape", ask, esc, { "REPLACE", "CANCEL" }, 0, {} },
        { "yes/no without an action, Return",
          [] (std::function<void()>) { return tavrin::askYesNo (nullptr, nullptr, "Q", "?", "YES", "NO", {}); }, ret,
          { "YES", "NO" }, 0, {} },
        { "message, Return", message, ret, { "OK" }, 0, {} },
        { "message, Escape", message, esc, { "OK" }, 0, {} },
        { "update, Return downloads", updateWith (link), ret, { "DOWNLOAD", "LATER" }, 0, { link } },
        { "update, Escape", updateWith (link), esc, { "DOWNLOAD", "LATER" }, 0, {} },
        { "update without a link", updateWith (""), ret, { "LATER" }, 0, {} },
        { "update with a plain http link", updateWith ("http://tavrin-dsp.example/x"), ret, { "LATER" }, 0, {} },
        { "update with a hostile link", updateWith ("https://x.example/\"$(touch /tmp/x)\""), ret, { "LATER" }, 0, {} },
    };

    for (const auto& row : rows)
    {
        juce::StringArray opened;
        tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });
        int yesRuns = 0;

        AlertPtr alert (row.open ([&] { ++yesRuns; }));
        ASSERT_NE (alert, nullptr) << row.what;
        EXPECT_TRUE (alert->isCurrentlyModal()) << row.what;
        EXPECT_EQ (buttonTexts (*alert), row.buttons) << row.what;

        EXPECT_TRUE (static_cast<juce::Component&> (*alert).keyPressed (juce::KeyPress (row.key))) << row.what;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return alert == nullptr; })) << row.what << ": the dialog deletes itself";
        mirra::test::pumpMessagesFor (20);

        EXPECT_EQ (yesRuns, row.yesRuns) << row.what;
        EXPECT_EQ (opened, row.opened) << row.what;
    }
}

TEST (Alerts, UpdateNoticeSaysWhatIsNew)
{
    AlertPtr alert (tavrin::showUpdateAlert (nullptr, nullptr, update ("https://tavrin-dsp.example/d")));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Update available");
    EXPECT_EQ (alert->getDescription(), "Update available. " + tavrin::online::updateAvailableText (update ("")));
    alert->exitModalState (0);
    pumpMessagesUntil ([&] { return alert == nullptr; });
}

TEST (Alerts, TheGivenLookAndFeelOrTheDefaultOne)
{
    juce::LookAndFeel_V4 look;
    AlertPtr withLook (tavrin::showMessage (nullptr, &look, "MIRRA-46", "With a look"));
    AlertPtr withoutLook (tavrin::showMessage (nullptr, nullptr, "MIRRA-46", "Default look"));

    EXPECT_EQ (&withLook->getLookAndFeel(), &look);
    EXPECT_EQ (&withoutLook->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    tavrin::OpenAlerts alerts;
    alerts.add (withLook);
    alerts.add (withoutLook);
    EXPECT_EQ (alerts.numOpen(), 2);
    alerts.closeAll();
    EXPECT_EQ (alerts.numOpen(), 0);
    EXPECT_EQ (withLook, nullptr);
    EXPECT_EQ (withoutLook, nullptr);
}

// Stands in for the editor: a component with its own look-and-feel and the alerts it opened.
struct Owner
{
    tavrin::MenuLook look;
    juce::Component view;
    tavrin::OpenAlerts alerts;
};

TEST (Alerts, AnOwnerGoingAwayClosesItsAlertsAndNothingRuns)
{
    enum class Before { nothing, yesPressed, twoOpen };

    for (auto before : { Before::nothing, Before::yesPressed, Before::twoOpen })
    {
        auto owner = std::make_unique<Owner>();
        owner->view.setSize (400, 200);
        int yesRuns = 0;
        juce::StringArray opened;
        tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });

        AlertPtr question (owner->alerts.add (tavrin::askYesNo (&owner->view, &owner->look, "Save preset", "Replace it?",
                                                                "REPLACE", "CANCEL", [&] { ++yesRuns; })));
        AlertPtr notice;

        if (before == Before::yesPressed)
            question->exitModalState (1); // answered, its callback still waits in the queue
        if (before == Before::twoOpen)
            notice = owner->alerts.add (tavrin::showUpdateAlert (&owner->view, &owner->look, update ("https://tavrin-dsp.example/d")));

        owner.reset();
        EXPECT_EQ (question, nullptr);
        EXPECT_EQ (notice, nullptr);

        mirra::test::pumpMessagesFor (100);
        EXPECT_EQ (yesRuns, 0);
        EXPECT_TRUE (opened.isEmpty());
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}
} // namespace

namespace
{
TEST (AlertScreenshots, UpdateNoticeAndReplaceQuestion)
{
    Owner owner;
    owner.view.setSize (1000, 340);

    AlertPtr notice (owner.alerts.add (tavrin::showUpdateAlert (&owner.view, &owner.look, update ("https://tavrin-dsp.example/d"))));
    ASSERT_TRUE (mirra::test::gui::writePng (notice->createComponentSnapshot (notice->getLocalBounds(), true, 2.0f), "alert-update.png"));

    AlertPtr question (owner.alerts.add (tavrin::askYesNo (&owner.view, &owner.look, "Save preset",
                                                           "A preset named \"Warm Vocal Bus\" exists. Replace it?", "REPLACE",
                                                           "CANCEL", [] {})));
    ASSERT_TRUE (mirra::test::gui::writePng (question->createComponentSnapshot (question->getLocalBounds(), true, 2.0f), "alert-replace.png"));
}
} // namespace
