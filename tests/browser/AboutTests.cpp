/*
 * Tests the About card and the data behind it. The product facts, embedded drawables, the update
 * state read from a checker, the manual lookup and the card's rows, keys, colours and layout are
 * all checked. CardRig builds a card whose update state and check request are set by the test: a
 * check only stores its reply callback, and the test calls it later, drops it, or calls it after
 * the card is gone. CheckerRig signs feeds with a key pair of its own and serves them from a fake
 * fetch. ManualRig records what the opener is asked to open, inside a temporary folder tree.
 */
#include "editor/GuiProbes.h"
#include "support/MessagePump.h"

#include "browser/AboutCard.h"
#include "browser/AboutInfo.h"
#include "core/SystemOpener.h"
#include "online/SignedJson.h"
#include "online/UpdateChecker.h"

#include <gtest/gtest.h>

using tavrin::AboutCard;
using tavrin::AboutInfo;
using tavrin::AboutUpdate;

namespace
{
// The card as the editor builds it, with the update state and the check under the test's hand.
struct CardRig
{
    CardRig()
    {
        auto info = sarvik::ui::aboutInfo();
        // Each refresh reads rig.update as it is at that moment, so a test sets the field first
        // and then calls refresh.
        info.update = [this] { return update; };
        info.openManual = [this] { ++manualOpens; };
        // The check never answers by itself; the reply waits in pendingReply until the test calls
        // it or drops it.
        info.checkForUpdates = [this] (std::function<void (const juce::String&)> reply)
        {
            ++checksStarted;
            pendingReply = std::move (reply);
        };
        card = std::make_unique<AboutCard> (std::move (info));
        card->setSize (960, 420);
    }

    // Row 1 is the Updates row; refresh builds exactly two rows, with Version first.
    juce::String status() const { return card->rows.at (1).value; }

    AboutUpdate update;
    int checksStarted = 0;
    int manualOpens = 0;
    std::function<void (const juce::String&)> pendingReply;
    std::unique_ptr<AboutCard> card;
};

juce::StringArray list (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

// The card is drawn with a 40-unit margin on every side, hence the extra 80 in each dimension. For
// 960 x 420 at scale 2 the image is 2080 x 1000 pixels.
juce::Image renderCard (AboutCard& card)
{
    // At twice the size, on the overlay's dark glass, as a high-density screen shows it.
    constexpr float scale = 2.0f;
    const auto w = card.getWidth() + 80, h = card.getHeight() + 80;
    juce::Image image (juce::Image::ARGB, (int) (w * scale), (int) (h * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xff172036));
    g.setColour (juce::Colour (0xff0e1424).withAlpha (0.92f));
    g.fillRoundedRectangle (40.0f, 40.0f, (float) card.getWidth(), (float) card.getHeight(), 16.0f);
    // The snapshot is taken at the same scale, so it fills the 2x target without resampling.
    g.drawImage (card.createComponentSnapshot (card.getLocalBounds(), true, scale),
                 juce::Rectangle<float> (40.0f, 40.0f, (float) card.getWidth(), (float) card.getHeight()));
    return image;
}
} // namespace

TEST (AboutInformation, DescribesThisProduct)
{
    const auto info = sarvik::ui::aboutInfo();
    EXPECT_EQ (info.wordmark, "MIRRA");
    EXPECT_EQ (info.subtitle, "OPTICAL TONE SHAPER");
    EXPECT_EQ (info.version, "1.0.1");
    EXPECT_EQ (info.build, 22);
    EXPECT_EQ (info.accent, juce::Colour (0xff2fa88e));
    EXPECT_EQ (info.manualUrl, info.website + "/mirra-46/manual");
    EXPECT_TRUE (tavrin::isSafeLink (info.website));
    EXPECT_TRUE (tavrin::isSafeLink (info.manualUrl));
    EXPECT_FALSE (info.website.endsWithChar ('/'));
    EXPECT_NE (info.icon, nullptr);
    EXPECT_NE (info.logo, nullptr);
    EXPECT_NE (info.makerLogo, nullptr);
    EXPECT_TRUE (info.update && info.openManual);
    // The editor supplies the update check, so the default info has none.
    EXPECT_FALSE (info.checkForUpdates);
}

TEST (AboutInformation, LoadDrawableFindsOnlyExactEmbeddedNames)
{
    // Names must match exactly, including case and extension; the empty name finds nothing.
    const struct { const char* name; bool found; } cases[] {
        { "mirra-app-icon.svg", true },
        { "mirra-wordmark-reversed.svg", true },
        { "tavrin-horizontal-reversed.svg", true },
        { "Mirra-App-Icon.svg", false },
        { "mirra-app-icon", false },
        { "bg_1x.jpg", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        const auto drawable = sarvik::ui::loadDrawable (c.name);
        EXPECT_EQ (drawable != nullptr, c.found) << c.name;
        if (drawable != nullptr)
        {
            // A drawable that loads must also have a non-empty size.
            EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << c.name;
        }
    }
}

//==============================================================================
namespace
{
// A checker of its own, fed by a server the test plays, with a test key.
struct CheckerRig
{
    CheckerRig()
    {
        // A new key pair for each rig, so only feeds signed with this rig's private key can pass
        // the checker's verification.
        juce::RSAKey::createKeyPair (publicKey, privateKey, 512);
        // The fetch ignores its URL and arguments and returns whatever reply holds when the check
        // runs.
        checker = std::make_unique<tavrin::online::UpdateChecker> (tavrin::online::UpdateChecker::Seam {
            [this] (const juce::URL&, const juce::String&, int) { return reply; }, publicKey, nullptr });
    }

    juce::String signedFeed (const juce::String& latest) const
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("product", "MIRRA-46");
        object->setProperty ("latest", latest);
        object->setProperty ("released", "2027-01-05");
        juce::var feed (object);
        // The digest covers the feed before "sig" is added, so the signature does not sign itself.
        auto digest = tavrin::online::digestAsBigInteger (tavrin::online::canonicalJson (feed));
        privateKey.applyToValue (digest);
        object->setProperty ("sig", digest.toString (16));
        return juce::JSON::toString (feed, true);
    }

    void check (const juce::String& serverReply)
    {
        reply = serverReply;
        checker->run (true);
    }

    juce::RSAKey publicKey, privateKey;
    juce::String reply;
    std::unique_ptr<tavrin::online::UpdateChecker> checker;
};

struct ManualRig
{
    ManualRig() : recorder ([this] (const juce::String& target) { opened.add (target); })
    {
        documents = root.getChildFile ("Documents");
        data = root.getChildFile ("share");
    }

    ~ManualRig() { root.deleteRecursively(); }

    juce::File placeManual (const juce::File& folder, const juce::String& content = "%PDF-1.4\n") const
    {
        const auto file = folder.getChildFile ("Tavrin DSP").getChildFile ("MIRRA-46").getChildFile ("MIRRA-46-User-Manual.pdf");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // createTempFile only picks a name; placeManual creates the folders when it needs them, and
    // the destructor removes the whole tree.
    juce::File root = juce::File::createTempFile ("manual-folders");
    juce::File documents, data;
    juce::StringArray opened;
    tavrin::ScopedOpenerRecorder recorder;
};
} // namespace

TEST (AboutInformation, AboutUpdateFollowsTheChecker)
{
    struct Step { const char* reply; int state; const char* latest; };
    // States are 0 not checked, 1 up to date, 2 update available and 3 failed. A reply without a
    // signature counts as a failure. A failed check keeps an update that was already found, while
    // a later up-to-date answer clears it.
    const struct { const char* what; std::vector<Step> steps; } cases[] {
        { "not checked", {}, },
        { "up to date", { { "current", 1, "" } } },
        { "failed", { { "", 3, "" } } },
        { "garbage", { { "{ \"product\": \"MIRRA-46\" }", 3, "" } } },
        { "update available", { { "newer", 2, "1.0.2" } } },
        { "failed after a success", { { "newer", 2, "1.0.2" }, { "", 2, "1.0.2" } } },
        { "up to date after an update", { { "newer", 2, "1.0.2" }, { "current", 1, "" } } },
    };
    for (const auto& c : cases)
    {
        CheckerRig rig;
        auto update = sarvik::ui::aboutUpdate (*rig.checker);
        EXPECT_EQ (update.state, 0) << c.what;
        EXPECT_TRUE (update.latest.isEmpty()) << c.what;
        for (const auto& step : c.steps)
        {
            const juce::String reply (step.reply);
            // "newer" and "current" become feeds signed for 1.0.2 and 1.0.1 (this product's own
            // version); any other reply is served as it is.
            rig.check (reply == "newer" ? rig.signedFeed ("1.0.2") : reply == "current" ? rig.signedFeed ("1.0.1") : reply);
            update = sarvik::ui::aboutUpdate (*rig.checker);
            EXPECT_EQ (update.state, step.state) << c.what;
            EXPECT_EQ (update.latest, step.latest) << c.what;
        }
    }
}

TEST (AboutInformation, OpenManualOpensTheFirstLocalCopyAndAlwaysTheOnlinePage)
{
    const auto page = sarvik::ui::manualPageUrl();
    {
        ManualRig rig;
        const auto first = rig.placeManual (rig.documents);
        rig.placeManual (rig.data);
        sarvik::ui::openManual ({ rig.documents, rig.data });
        // Only the first folder's copy is opened, and the online page follows it every time.
        EXPECT_EQ (rig.opened, list ({ first.getFullPathName(), page }));
    }
    {
        ManualRig rig;
        const auto second = rig.placeManual (rig.data);
        sarvik::ui::openManual ({ rig.documents, rig.data });
        EXPECT_EQ (rig.opened, list ({ second.getFullPathName(), page }));
    }
    {
        ManualRig rig;
        sarvik::ui::openManual ({ rig.documents, rig.data });
        EXPECT_EQ (rig.opened, juce::StringArray ({ page }));
    }
    {
        ManualRig rig;
        rig.documents.getChildFile ("Tavrin DSP/MIRRA-46/MIRRA-46-User-Manual.pdf").createDirectory();
        sarvik::ui::openManual ({ rig.documents, rig.data });
        // Only a regular file counts as the manual.
        EXPECT_EQ (rig.opened, juce::StringArray ({ page })) << "a folder named as the manual is no manual";
    }
}

TEST (AboutInformation, AnExecutableNamedAsTheManualIsNeverRun)
{
    ManualRig rig;
    const auto marker = rig.root.getChildFile ("ran");
    // A script under the manual's name that would create the marker if it were ever run.
    const auto trap = rig.placeManual (rig.documents, "#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n");
    ASSERT_TRUE (trap.setExecutePermission (true));
    const auto real = rig.placeManual (rig.data);

    sarvik::ui::openManual ({ rig.documents, rig.data });
    EXPECT_FALSE (rig.opened.contains (trap.getFullPathName()));
    EXPECT_EQ (rig.opened, list ({ real.getFullPathName(), sarvik::ui::manualPageUrl() }));
    // Gives any process that might have started time to create the marker before the check.
    juce::Thread::sleep (50);
    EXPECT_FALSE (marker.exists());
}

TEST (AboutInformation, ManualFoldersAreDocumentsThenTheUserDataFolder)
{
    const auto folders = sarvik::ui::manualSearchFolders();
    ASSERT_EQ (folders.size(), 2);
    EXPECT_EQ (folders[0], juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    // The second folder comes from XDG_DATA_HOME; when that is unset, it is a File built from the
    // empty default.
    EXPECT_EQ (folders[1], juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})));
}

//==============================================================================
TEST (AboutCard, RefreshBuildsRowsFromTheUpdateStateAndTheLastStatus)
{
    // A build of 0 or below drops the build part of the version. lastStatus shows only while the
    // state is "not checked". Checking overrides every state, turns the highlight off and disables
    // the check key; only an available update is highlighted.
    const struct { int build; AboutUpdate update; bool checking; const char* lastStatus; const char* version; const char* status; bool highlight; } cases[] {
        { 22, { 0, {} }, false, "", "1.0.1 (build 22) \xc2\xb7 64-bit", "Not checked", false },
        { 0, { 0, {} }, false, "", "1.0.1 \xc2\xb7 64-bit", "Not checked", false },
        { -3, { 1, {} }, false, "", "1.0.1 \xc2\xb7 64-bit", "Up to date", false },
        { 22, { 2, "1.0.2" }, false, "", "1.0.1 (build 22) \xc2\xb7 64-bit", "Version 1.0.2 available", true },
        { 22, { 3, {} }, false, "", "1.0.1 (build 22) \xc2\xb7 64-bit", "Could not check", false },
        { 22, { 0, {} }, false, "No answer from the server", "1.0.1 (build 22) \xc2\xb7 64-bit", "No answer from the server", false },
        { 22, { 1, {} }, false, "No answer from the server", "1.0.1 (build 22) \xc2\xb7 64-bit", "Up to date", false },
        { 22, { 2, "1.0.2" }, true, "", "1.0.1 (build 22) \xc2\xb7 64-bit", "Checking...", false },
    };
    for (const auto& c : cases)
    {
        CardRig rig;
        rig.card->info.build = c.build;
        rig.update = c.update;
        rig.card->checking = c.checking;
        rig.card->lastStatus = c.lastStatus;
        rig.card->refresh();
        ASSERT_EQ (rig.card->rows.size(), 2u);
        EXPECT_EQ (rig.card->rows[0].label, "Version");
        // The expected values are UTF-8 bytes, so they are decoded before comparing.
        EXPECT_EQ (rig.card->rows[0].value, juce::String (juce::CharPointer_UTF8 (c.version)));
        EXPECT_EQ (rig.card->rows[1].label, "Updates");
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_EQ (rig.card->rows[1].highlight, c.highlight);
        EXPECT_EQ (rig.card->checkKey.isEnabled(), ! c.checking);
    }

    // A card made from bare info, with no update callback, already has its rows from construction.
    AboutInfo bare;
    bare.version = "2.0";
    AboutCard card (std::move (bare));
    EXPECT_EQ (card.rows[1].value, "Not checked");
}

TEST (AboutCard, CheckShowsCheckingUntilTheReplyAndIgnoresSecondClicks)
{
    CardRig rig;
    rig.card->checkKey.onClick();
    EXPECT_EQ (rig.checksStarted, 1);
    EXPECT_EQ (rig.status(), "Checking...");
    EXPECT_FALSE (rig.card->checkKey.isEnabled());

    // While a check is running, further clicks start nothing.
    rig.card->checkKey.onClick();
    EXPECT_EQ (rig.checksStarted, 1);

    rig.pendingReply ("Up to date");
    EXPECT_EQ (rig.status(), "Up to date");
    EXPECT_TRUE (rig.card->checkKey.isEnabled());

    // Only the first reply counts; a later call leaves the status alone.
    rig.pendingReply ("late duplicate");
    EXPECT_EQ (rig.card->lastStatus, "Up to date");
}

TEST (AboutCard, AReplyThatCannotComeEndsTheWait)
{
    CardRig rig;
    rig.card->checkKey.onClick();
    ASSERT_EQ (rig.status(), "Checking...");
    // This destroys the only stored copy of the reply, and the card must notice that no answer can
    // come.
    rig.pendingReply = nullptr; // the check machinery gave up without answering
    mirra::test::pumpMessagesFor (30);
    EXPECT_FALSE (rig.card->checking);
    EXPECT_EQ (rig.status(), "Could not check");
    EXPECT_TRUE (rig.card->checkKey.isEnabled());

    // A check that cannot start at all drops its reply at once.
    rig.card->info.checkForUpdates = [] (std::function<void (const juce::String&)>) {};
    rig.card->checkKey.onClick();
    mirra::test::pumpMessagesFor (30);
    EXPECT_FALSE (rig.card->checking);
}

TEST (AboutCard, RepliesAfterTheCardIsGoneAreIgnored)
{
    CardRig rig;
    rig.card->checkKey.onClick();
    // The copied reply outlives the card; calling it afterwards must not reach the destroyed card,
    // and passing means no crash.
    auto reply = rig.pendingReply;
    rig.card.reset();
    reply ("Up to date");
    rig.pendingReply = nullptr;
    reply = nullptr;
    mirra::test::pumpMessagesFor (30);
    SUCCEED();
}

TEST (AboutCard, KeysOpenTheManualAndTheSiteOnlyThroughTheOpener)
{
    juce::StringArray opened;
    tavrin::ScopedOpenerRecorder recorder ([&opened] (const juce::String& target) { opened.add (target); });

    CardRig rig;
    EXPECT_EQ (rig.card->siteKey.getButtonText(), AboutCard::domainOf (rig.card->info.website).toUpperCase());
    rig.card->manualKey.onClick();
    EXPECT_EQ (rig.manualOpens, 1);

    // Without openManual the manual key opens manualUrl through the opener, and the site key opens
    // the website.
    rig.card->info.openManual = nullptr;
    rig.card->manualKey.onClick();
    rig.card->siteKey.onClick();
    EXPECT_EQ (opened, list ({ rig.card->info.manualUrl, rig.card->info.website }));

    opened.clear();
    rig.card->info.manualUrl = {};
    // With an empty manual URL and a website that isSafeLink rejects, neither key opens anything.
    rig.card->info.website = "https://x.example/$(touch marker)";
    rig.card->manualKey.onClick();
    rig.card->siteKey.onClick();
    EXPECT_TRUE (opened.isEmpty());
}

TEST (AboutCard, FilledKeyColours)
{
    using Key = AboutCard::Key;
    const auto ink = juce::Colour (0xff0e1424);
    // Alpha 0x66 is 102, which is 40 % of 255.
    const struct { juce::uint32 fill; bool enabled; juce::uint32 text; } textCases[] {
        { 0xff2fa88e, true, 0xff0e1424 },          // teal accent: brightness 0.574
        { 0xffe4a43c, true, 0xff0e1424 },
        { 0xfff0f0f0, false, 0x660e1424 },         // nearly white, disabled: 40 %
        { 0xff172036, true, 0xffffffff },
        { 0xff172036, false, 0x66ffffff },
    };
    for (const auto& c : textCases)
        EXPECT_EQ (Key::textColour (juce::Colour (c.fill), c.enabled).getARGB(), c.text) << std::hex << c.fill;
    EXPECT_EQ (Key::textColour (juce::Colour (0xff2fa88e), true), ink);

    // Worked example for the green channel 0x2f = 47: highlighted gives 255 - 208 / 1.12 = 69.3,
    // truncated to 69 = 0x45; down gives 47 / 1.15 = 40.9, truncated to 40 = 0x28.
    const struct { juce::uint32 fill; bool highlighted, down, enabled; juce::uint32 face; } faceCases[] {
        { 0xff2fa88e, false, false, true, 0xff2fa88e },
        { 0xff2fa88e, true, false, true, 0xff45b19a },    // 255 - (255 - x) / 1.12, truncated
        { 0xff2fa88e, false, true, true, 0xff28927b },    // x / 1.15, truncated
        { 0xff2fa88e, true, true, true, 0xff3c9985 },
        { 0xff2fa88e, false, false, false, 0x662fa88e },
        { 0x80ffffff, true, true, false, 0x33dddddd },
    };
    for (const auto& c : faceCases)
        EXPECT_EQ (Key::faceColour (juce::Colour (c.fill), c.highlighted, c.down, c.enabled).getARGB(), c.face)
            << std::hex << c.fill << " " << c.highlighted << c.down << c.enabled;
}

TEST (AboutCard, LayoutOfRowsAndKeys)
{
    // The expected top grows by one for every two extra pixels of height (420 gives 117, 423 gives
    // 118) and never drops below 52.
    const struct { int height, rows, top; } cases[] { { 420, 2, 117 }, { 100, 2, 52 }, { 0, 0, 52 }, { 421, 2, 117 }, { 423, 2, 118 } };
    for (const auto& c : cases)
        EXPECT_EQ (AboutCard::rowsTopFor (c.height, c.rows), c.top) << c.height;

    CardRig rig;
    const auto& card = *rig.card;
    // The keys sit 72 + 28 below the rows' top of 117.
    EXPECT_EQ (card.checkKey.getY(), 117 + 72 + 28);
    EXPECT_EQ (card.checkKey.getX(), 380);
    EXPECT_EQ (card.checkKey.getHeight(), 36);
    EXPECT_EQ (card.manualKey.getX(), card.checkKey.getRight() + 10);
    EXPECT_EQ (card.siteKey.getX(), card.manualKey.getRight() + 10);
    EXPECT_LE (card.siteKey.getRight(), 960 - 36) << "every key inside the card";

    // A hidden key gives up its place, so the next key moves left.
    rig.card->manualKey.setVisible (false);
    rig.card->resized();
    EXPECT_EQ (card.siteKey.getX(), card.checkKey.getRight() + 10);
}

TEST (AboutCard, Screenshots)
{
    const struct { const char* file; AboutUpdate update; bool checking; } shots[] {
        { "about-not-checked.png", { 0, {} }, false },
        { "about-checking.png", { 0, {} }, true },
        { "about-up-to-date.png", { 1, {} }, false },
        { "about-update.png", { 2, "1.0.2" }, false },
        { "about-failed.png", { 3, {} }, false },
    };
    for (const auto& shot : shots)
    {
        CardRig rig;
        rig.update = shot.update;
        // The click leaves the card checking, because CardRig never answers.
        if (shot.checking)
            rig.card->checkKey.onClick();
        rig.card->refresh();
        EXPECT_TRUE (mirra::test::gui::writePng (renderCard (*rig.card), shot.file));
    }
}
