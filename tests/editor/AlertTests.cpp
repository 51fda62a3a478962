// Alert windows are desktop windows: these tests need a display (Xvfb in CI).
#include "editor/Alerts.h"
#include "GuiProbes.h"

#include "core/Settings.h"
#include "core/SystemOpener.h"
#include "editor/Fonts.h"
#include "editor/LookAndFeel.h"
#include "online/UpdateTexts.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using mirra::test::pumpMessagesUntil;
using mirra::test::gui::buttonTexts;
using AlertPtr = juce::Component::SafePointer<juce::AlertWindow>;

// Builds an update with two notes and the given download link; callers pass an empty link to get a
// notice that has none.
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

    // One case: a label, a factory that opens the dialog with the yes action to wire in, the key
    // sent, the expected button texts, how often the yes action must run and the targets the
    // opener must receive.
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
    // Captures its link by value, so each row's factory keeps its own. The message and update
    // factories ignore the yes action, so their expected run count is zero.
    const auto updateWith = [] (juce::String l)
    { return [l] (std::function<void()>) { return tavrin::showUpdateAlert (nullptr, nullptr, update (l)); }; };

    const int ret = juce::KeyPress::returnKey, esc = juce::KeyPress::escapeKey;
    // Return runs the yes action or hands the link to the opener, and Escape does neither. An
    // update whose link is empty, plain http or full of shell characters shows only LATER, so
    // Return opens nothing.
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
        // Collects every target handed to the opener while this row runs, to compare with the
        // row's expected list.
        tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });
        int yesRuns = 0;

        // The SafePointer turns null once the window deletes itself, which the wait below polls
        // for.
        AlertPtr alert (row.open ([&] { ++yesRuns; }));
        ASSERT_NE (alert, nullptr) << row.what;
        EXPECT_TRUE (alert->isCurrentlyModal()) << row.what;
        EXPECT_EQ (buttonTexts (*alert), row.buttons) << row.what;

        // Sent through Component&, so virtual dispatch reaches the alert's own key handler.
        EXPECT_TRUE (static_cast<juce::Component&> (*alert).keyPressed (juce::KeyPress (row.key))) << row.what;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return alert == nullptr; })) << row.what << ": the dialog deletes itself";
        // Further pumping lets anything queued after the deletion, such as the yes action, run
        // before the counts are read.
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
    // The description is the update text built from the same info without a link, so the link does
    // not change what is announced.
    EXPECT_EQ (alert->getDescription(), "Update available. " + tavrin::online::updateAvailableText (update ("")));
    alert->exitModalState (0);
    // Closing the window and pumping until it is deleted keeps it from outliving the test.
    pumpMessagesUntil ([&] { return alert == nullptr; });
}

TEST (Alerts, TheGivenLookAndFeelOrTheDefaultOne)
{
    juce::LookAndFeel_V4 look;
    AlertPtr withLook (tavrin::showMessage (nullptr, &look, "MIRRA-46", "With a look"));
    AlertPtr withoutLook (tavrin::showMessage (nullptr, nullptr, "MIRRA-46", "Default look"));

    EXPECT_EQ (&withLook->getLookAndFeel(), &look);
    // With no look given, the alert uses the default look-and-feel.
    EXPECT_EQ (&withoutLook->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    tavrin::OpenAlerts alerts;
    alerts.add (withLook);
    alerts.add (withoutLook);
    EXPECT_EQ (alerts.numOpen(), 2);
    // closeAll deletes both windows at once, so the SafePointers are already null without any
    // message pumping.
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
    // Declared last, so it is destroyed first: the alerts close while the view and the look they
    // point to still exist.
    tavrin::OpenAlerts alerts;
};

TEST (Alerts, AnOwnerGoingAwayClosesItsAlertsAndNothingRuns)
{
    // The state when the owner goes away: only the question open, the question already answered
    // with its callback queued, or an update notice open as well.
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

        // Destroying the owner closes its alerts at once; the checks that follow run with no
        // message pumping.
        owner.reset();
        EXPECT_EQ (question, nullptr);
        EXPECT_EQ (notice, nullptr);

        // Pumping would run a queued answer, so zero runs, no opened link and no modal component
        // left show that the closed alerts leave nothing behind.
        mirra::test::pumpMessagesFor (100);
        EXPECT_EQ (yesRuns, 0);
        EXPECT_TRUE (opened.isEmpty());
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}
} // namespace

namespace
{
using mirra::test::gui::utf8;

// The text area AlertWindow gives its look-and-feel (its edge gap is 10 px).
juce::Rectangle<float> alertTextArea (const juce::AlertWindow& alert)
{
    return alert.getLocalBounds().toFloat().withTrimmedLeft (10).withTrimmedTop (10).withTrimmedRight (10);
}

// Notes as a feed may send them: control characters, a tab, scripts and symbols no face has.
TEST (Alerts, UpdateNotesShowNoControlCharacterAndNoMissingGlyphBox)
{
    Owner owner;
    owner.view.setSize (1000, 340);
    auto info = update ({});
    info.notes = { "Tab\tseparated", "Bell\x07, escape\x1b[0m and C1 " + juce::String::charToString (0x85) + "gone",
                   utf8 ("Klang \xe9\x9f\xb3\xe8\x89\xb2 improved \xf0\x9f\x9a\x80 and \xe2\x98\x85 kept"), "Line\r\nbreak" };
    AlertPtr alert (owner.alerts.add (tavrin::showUpdateAlert (&owner.view, &owner.look, info)));
    ASSERT_NE (alert, nullptr);

    const auto message = mirra::test::gui::alertMessage (*alert);
    const auto dot = juce::String::charToString (0x00b7);
    // The expected cleaning: the tab becomes a space, and the bell, escape and C1 characters are
    // removed while the text after the escape stays. The CR LF pair is removed without leaving a
    // space, and two runs in the UTF-8 note are dropped while its last symbol stays. A header line
    // comes first, and each note follows on its own line after a dot and a space.
    EXPECT_EQ (message, "MIRRA-46 1.0.2 (2026-12-01) is available.\n" + dot + " Tab separated\n" + dot
                            + " Bell, escape[0m and C1 gone\n" + dot + utf8 (" Klang  improved  and \xe2\x98\x85 kept\n")
                            + dot + " Linebreak");

    const auto messageFont = owner.look.getAlertWindowMessageFont();
    // Every character except the line breaks must be one the message font has a glyph for.
    for (auto p = message.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c != '\n')
            EXPECT_TRUE (tavrin::fonts::hasGlyph (messageFont, c)) << (int) c;

    // What is drawn: no glyph is a face's missing-glyph box.
    auto glyphs = owner.look.arrangeAlertText (*alert, alertTextArea (*alert));
    // More than 100 glyphs are required, so the loop below cannot pass on an empty layout.
    ASSERT_GT (glyphs.getNumGlyphs(), 100);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.isWhitespace())
            continue;
        juce::Path drawn;
        glyph.createPath (drawn);
        for (const auto& font : { messageFont, owner.look.getAlertWindowTitleFont() })
        {
            juce::GlyphArrangement box;
            // The reference shape is code point 0xe000 laid out in this font at the glyph's own
            // position. Equal bounds would mean the glyph is drawn as that same shape.
            box.addLineOfText (font, juce::String::charToString (0xe000), glyph.getLeft(), glyph.getBaselineY());
            juce::Path boxPath;
            box.getGlyph (0).createPath (boxPath);
            EXPECT_NE (drawn.getBounds(), boxPath.getBounds()) << "char " << (int) glyph.getCharacter();
        }
    }
    // The owner's alerts would also close it when the test ends.
    alert->exitModalState (0);
}

// Notes read as a list: the bullets stand in one column and a long note wraps under its own
// text, while the title and the version line stay centred.
TEST (Alerts, UpdateNotesAreOneLeftAlignedBlock)
{
    Owner owner;
    owner.view.setSize (1000, 340);
    auto info = update ("https://tavrin-dsp.example/d");
    info.notes = { "Short", "A somewhat longer note about presets",
                   "A long note that goes on about every change in this release, from the preset browser to the "
                   "panel art, the oversampling, the meters and the way the plug-in reports its latency to the host",
                   "Mid-length note" };
    AlertPtr alert (owner.alerts.add (tavrin::showUpdateAlert (&owner.view, &owner.look, info)));
    ASSERT_NE (alert, nullptr);
    const auto area = alertTextArea (*alert);
    auto glyphs = owner.look.arrangeAlertText (*alert, area);

    // Lines by baseline: where each starts and ends, and where its text starts after a bullet.
    struct Line
    {
        // ink spans the line's non-whitespace glyphs; -1 marks a line where no bullet, or no text,
        // has been seen yet.
        juce::Range<float> ink;
        float bulletX = -1.0f, textX = -1.0f;
    };
    // Keyed by baseline, so lines come out top to bottom; glyphs of one line must share the exact
    // same baseline value.
    std::map<float, Line> lines;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& g = glyphs.getGlyph (i);
        if (g.isWhitespace())
            continue;
        auto& line = lines[g.getBaselineY()];
        // The first glyph sets the range outright, because a union with the empty default range
        // would pull its start to 0.
        line.ink = line.ink.isEmpty() ? juce::Range<float> (g.getLeft(), g.getRight()) : line.ink.getUnionWith ({ g.getLeft(), g.getRight() });
        if (g.getCharacter() == 0x00b7)
            line.bulletX = g.getLeft();
        else if (line.textX < 0.0f)
            line.textX = g.getLeft();
    }

    // Two centred lines plus four notes make six lines; any more means a note wrapped.
    ASSERT_GT (lines.size(), 2u + 4u) << "the long note wraps";
    auto it = lines.begin();
    for (int i = 0; i < 2; ++i, ++it)
    {
        EXPECT_LT (it->second.bulletX, 0.0f) << i;
        // The left and right gaps must match within 1.5 px. For example, ink from 300 to 690 in an
        // area from 10 to 990 leaves gaps of 290 and 300, which fails.
        EXPECT_NEAR (it->second.ink.getStart() - area.getX(), area.getRight() - it->second.ink.getEnd(), 1.5f) << "centred " << i;
    }
    // The first note's line sets the column for the bullets and for the text.
    const auto bulletX = it->second.bulletX, textX = it->second.textX;
    ASSERT_GE (bulletX, area.getX());
    int bullets = 0;
    for (; it != lines.end(); ++it)
    {
        bullets += it->second.bulletX >= 0.0f ? 1 : 0;
        if (it->second.bulletX >= 0.0f)
            EXPECT_NEAR (it->second.bulletX, bulletX, 0.01f) << "bullets in one column";
        // Wrapped lines have no bullet, but their text must start at the same x as the note text
        // above them.
        EXPECT_NEAR (it->second.textX, textX, 0.01f) << "a wrapped note continues under its text";
    }
    // One bullet per note; wrapping adds none.
    EXPECT_EQ (bullets, 4);

    juce::Component* firstButton = nullptr;
    for (auto* child : alert->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr && (firstButton == nullptr || child->getY() < firstButton->getY()))
            firstButton = child;
    ASSERT_NE (firstButton, nullptr);
    for (const auto& [baseline, line] : lines)
    {
        EXPECT_GE (line.ink.getStart(), area.getX());
        EXPECT_LE (line.ink.getEnd(), area.getRight());
        EXPECT_LT (baseline, (float) firstButton->getY()) << "above the buttons";
    }
    alert->exitModalState (0);
}

// A note the user answers counts; one the owner closes does not.
TEST (Alerts, TheUpdateNoticeTellsWhenTheUserAnswersIt)
{
    for (const bool answered : { true, false })
    {
        auto owner = std::make_unique<Owner>();
        int dismissed = 0;
        // The last argument runs when the user dismisses the notice.
        AlertPtr alert (owner->alerts.add (tavrin::showUpdateAlert (&owner->view, &owner->look, update ({}), [&] { ++dismissed; })));
        if (answered)
            static_cast<juce::Component&> (*alert).userTriedToCloseWindow(); // the window's close box
        else
            owner.reset();
        mirra::test::pumpMessagesFor (50);
        // When closed by its close box, the callback runs once. When closed by the owner going
        // away, it never runs, and the window is gone either way.
        EXPECT_EQ (dismissed, answered ? 1 : 0);
        EXPECT_EQ (alert, nullptr);
    }
}

TEST (AlertScreenshots, UpdateNoticeAndReplaceQuestion)
{
    Owner owner;
    owner.view.setSize (1000, 340);

    AlertPtr notice (owner.alerts.add (tavrin::showUpdateAlert (&owner.view, &owner.look, update ("https://tavrin-dsp.example/d"))));
    // Each snapshot is taken at scale 2 and written as a PNG; the test fails if a write fails.
    ASSERT_TRUE (mirra::test::gui::writePng (notice->createComponentSnapshot (notice->getLocalBounds(), true, 2.0f), "alert-update.png"));

    auto five = update ("https://tavrin-dsp.example/d");
    // Each literal is split right after a hex escape, so that the next letter, itself a hex digit,
    // is not read into the escape.
    five.notes = { "Faster preset browser",
                   "Sharper panel art at every scale",
                   "Fixes a click when bypassing during playback at 8x oversampling, and a rare crash when a "
                   "project closes while an update check is still running",
                   utf8 ("Nouveaux pr\xc3\xa9r\xc3\xa9glages \xc2\xab Cr\xc3\xa8me \xc2\xbb et \xc2\xab \xc3\x9c" "bersteuerung \xc2\xbb"),
                   "Tab\tand\x01" "control characters in notes are cleaned" };
    AlertPtr notes (owner.alerts.add (tavrin::showUpdateAlert (&owner.view, &owner.look, five)));
    ASSERT_TRUE (mirra::test::gui::writePng (notes->createComponentSnapshot (notes->getLocalBounds(), true, 2.0f), "alert-update-notes.png"));

    // The yes action does nothing; the question is only drawn.
    AlertPtr question (owner.alerts.add (tavrin::askYesNo (&owner.view, &owner.look, "Save preset",
                                                           "A preset named \"Warm Vocal Bus\" exists. Replace it?", "REPLACE",
                                                           "CANCEL", [] {})));
    ASSERT_TRUE (mirra::test::gui::writePng (question->createComponentSnapshot (question->getLocalBounds(), true, 2.0f), "alert-replace.png"));
}
} // namespace
