// The editor's one overlay slot (browser or about card) and the plate, on an editor window on
// the desktop (Xvfb in CI).
#include "editor/EditorFixture.h"

#include "browser/AboutCard.h"
#include "browser/BrowserTestSupport.h"
#include "browser/PresetBrowser.h"

#include <cstdlib>
#include <optional>

namespace gui = mirra::test::gui;
using mirra::test::pumpMessagesFor;
using mirra::test::pumpMessagesUntil;

namespace
{
// The update feed as a local socket that takes the connection and never answers: a check
// waits until the feed is refused, and then fails.
class HeldFeed
{
public:
    // Saves any existing no_proxy so that the destructor can put it back, then points the editor's
    // update check at a socket on this machine.
    HeldFeed()
    {
        // Straight to the socket, past the closed proxy every test process has.
        if (auto* old = std::getenv ("no_proxy"))
            previousNoProxy = old;
        // The third argument, 1, overwrites a value that is already set; the old one was saved
        // just above.
        setenv ("no_proxy", "127.0.0.1", 1);
        // Port 0 lets the system choose a free port, and getBoundPort reads the chosen one back
        // for the URL below.
        listener.createListener (0, "127.0.0.1");
        // The URL goes into the shared settings file, where the editor's check reads it, so any
        // check started while this object lives connects to this socket.
        tavrin::settings::file()->setValue (tavrin::settings::keys::updateUrl,
                                            "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/mirra-46.json");
    }

    // Undoes the constructor. The socket is closed first, so a check still waiting ends. Then the
    // URL setting is removed, and no_proxy is restored to exactly its earlier state: set, or unset
    // if it was unset.
    ~HeldFeed()
    {
        refuse();
        tavrin::settings::file()->removeValue (tavrin::settings::keys::updateUrl);
        // has_value tells a no_proxy that was set but empty apart from one that was never set, so
        // each case is restored as it was.
        if (previousNoProxy.has_value())
            setenv ("no_proxy", previousNoProxy->c_str(), 1);
        else
            unsetenv ("no_proxy");
    }

    // Resets the connection that waits in the socket's queue.
    void refuse() { listener.close(); }

private:
    // The listening socket; nothing here accepts its connections, so they wait in its queue until
    // refuse() closes it.
    juce::StreamingSocket listener;
    // no_proxy as it was found at construction; an empty optional means it was unset.
    std::optional<std::string> previousNoProxy;
};

// Fixture for the overlay tests. Each test gets its own HeldFeed, so no update check leaves the
// machine.
struct Overlays : mirra::test::EditorFixture
{
    // Alerts are modal desktop windows; ending their modal state here keeps one test's leftover
    // alert from still being open when the next test starts. This body runs before the feed member
    // is destroyed.
    ~Overlays() override
    {
        for (auto* alert : gui::openAlerts())
            alert->exitModalState (0);
    }

    // A member, so it is built before each test body and destroyed after the destructor body
    // above.
    HeldFeed feed;

    // What the slot holds, as one comparable value.
    struct Slot
    {
        // overlay: the editor holds an overlay; browser and aboutCard: which content pointer is
        // set; pendingReply: an update check's reply is still awaited.
        bool overlay, browser, aboutCard, pendingReply;
        bool operator== (const Slot& o) const
        {
            return overlay == o.overlay && browser == o.browser && aboutCard == o.aboutCard && pendingReply == o.pendingReply;
        }
        // Lets gtest print both sides when an EXPECT_EQ on slots fails, for example {overlay 1,
        // browser 1, about 0, reply 0}.
        friend std::ostream& operator<< (std::ostream& os, const Slot& s)
        {
            return os << "{overlay " << s.overlay << ", browser " << s.browser << ", about " << s.aboutCard
                      << ", reply " << s.pendingReply << "}";
        }
    };

    // Reads the slot and also checks the overlay against the content pointers. Having both a
    // browser and a card set would pass that check, but it matches none of the four slot constants
    // below.
    static Slot slotOf (MirraEditor& e)
    {
        const bool hasOverlay = e.getOverlay() != nullptr;
        // What the slot points to is what the overlay shows.
        if (hasOverlay)
        {
            // The casts give both sides of each comparison the same pointer type.
            EXPECT_TRUE (e.getOverlay()->getContent() == static_cast<juce::Component*> (e.getBrowser())
                         || e.getOverlay()->getContent() == static_cast<juce::Component*> (e.getAboutCard()));
        }
        return { hasOverlay, e.getBrowser() != nullptr, e.getAboutCard() != nullptr, e.hasPendingCheckReply() };
    }
};

// The four slot states the tests reach: empty, browser shown, about card shown, and about card
// with a check waiting.
constexpr Overlays::Slot nothing { false, false, false, false };
constexpr Overlays::Slot browserShown { true, true, false, false };
constexpr Overlays::Slot aboutShown { true, false, true, false };
constexpr Overlays::Slot aboutChecking { true, false, true, true };

} // namespace

// One editor runs a scripted sequence. After each step's run, the slot is compared with the step's
// expected value and then its optional check runs, so every step starts from the state the step
// before left.
TEST_F (Overlays, OneSlotThroughOpeningReplacingEscapeAndACheck)
{
    auto& e = openOnDesktop();
    // SafePointers become null when their component is deleted; later steps use that to prove the
    // first browser and overlay were destroyed, not merely hidden.
    juce::Component::SafePointer<juce::Component> firstBrowser, card;
    juce::Component::SafePointer<tavrin::GlassOverlay> firstOverlay;

    struct Step
    {
        const char* what;
        std::function<void()> run;
        Overlays::Slot expected;
        std::function<void()> check;
    };

    const Step steps[] = {
        { "open the browser", [&] { e.showPresetBrowser (true); }, browserShown,
          [&]
          {
              firstBrowser = e.getBrowser();
              firstOverlay = e.getOverlay();
              EXPECT_EQ (e.getOverlay()->getParentComponent(), &e.getView());
              // The scale is the smaller of 992/1526 ≈ 0.650 and 332/528 ≈ 0.629, so it is
              // 332/528. The 1590 × 541 bounds below then span about 1000 × 340 view pixels.
              EXPECT_EQ (e.getOverlay()->getTransform(), juce::AffineTransform::scale (juce::jmin (992.0f / 1526.0f, 332.0f / 528.0f)));
              EXPECT_EQ (e.getOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1590, 541));
              // The true argument counts focus held by any of the browser's children as well.
              EXPECT_TRUE (e.getBrowser()->hasKeyboardFocus (true));
          } },
        { "open it again", [&] { e.showPresetBrowser (true); }, browserShown,
          [&]
          {
              // Opening a browser that is already open keeps both the same browser object and the
              // same overlay object.
              EXPECT_EQ (firstBrowser.getComponent(), e.getBrowser());
              EXPECT_EQ (firstOverlay.getComponent(), e.getOverlay());
          } },
        { "the about card replaces it", [&] { e.showAbout (true); }, aboutShown,
          [&]
          {
              // Both are null: replacing the content deleted the old browser and its overlay, not
              // just hid them.
              EXPECT_EQ (firstBrowser.getComponent(), nullptr);
              EXPECT_EQ (firstOverlay.getComponent(), nullptr);
              card = e.getAboutCard();
              EXPECT_EQ (e.getOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1329, 452));
          } },
        { "about again", [&] { e.showAbout (true); }, aboutShown, [&] { EXPECT_EQ (card.getComponent(), e.getAboutCard()); } },
        { "closing the browser that is not shown", [&] { e.showPresetBrowser (false); }, aboutShown, {} },
        { "Escape, then the loop", [&]
          {
              // keyPressed returns true because the overlay takes the Escape key, but closing is
              // only requested here; the pump below carries it out.
              EXPECT_TRUE (e.getOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
              EXPECT_NE (e.getOverlay(), nullptr) << "the request waits for the message loop";
              pumpMessagesFor (30);
          },
          nothing, [&] { EXPECT_EQ (card.getComponent(), nullptr); } },
        { "the card's check-for-updates", [&]
          {
              e.showAbout (true);
              e.getAboutCard()->checkKey.triggerClick();
              // Waits up to 1 s for the check to be pending. The held socket never answers, so the
              // reply stays pending for as long as the socket is open.
              pumpMessagesUntil ([&] { return e.hasPendingCheckReply(); }, 1000);
              pumpMessagesFor (100);
          },
          aboutChecking, [&] { EXPECT_TRUE (e.getAboutCard()->checking); } },
        { "the close button drops the waiting reply", [&]
          {
              // The expected slot after this is the empty one with pendingReply false, so closing
              // drops the overlay and the waiting reply together.
              e.getOverlay()->getCloseButton().triggerClick();
              pumpMessagesUntil ([&] { return e.getOverlay() == nullptr; }, 1000);
          },
          nothing,
          [&]
          {
              // The check still ends: with the card gone its status is a message box.
              pumpMessagesFor (100);
              // No alert has appeared after 100 ms: the check is still waiting on the held socket.
              EXPECT_EQ (e.numOpenAlerts(), 0);
              // Closing the socket makes the check fail. With the card gone, that failure arrives
              // as an alert, and up to 10 s is allowed for it.
              feed.refuse();
              ASSERT_TRUE (pumpMessagesUntil ([&] { return e.numOpenAlerts() == 1; }, 10000));
              auto* alert = gui::openAlerts().getLast();
              EXPECT_EQ (alert->getName(), "MIRRA-46");
              EXPECT_EQ (gui::buttonTexts (*alert), juce::StringArray ({ "OK" }));
              alert->exitModalState (0);
              pumpMessagesUntil ([&] { return e.numOpenAlerts() == 0; }, 1000);
          } },
        { "a name click opens the browser", [&] { e.getTopBar().onNameClick(); }, browserShown, {} },
        { "a second name click closes it", [&] { e.getTopBar().onNameClick(); }, nothing, {} },
        { "choosing a factory preset loads it and closes the browser", [&]
          {
              e.showPresetBrowser (true);
              const auto items = e.getBrowser()->getItems();
              // Takes the first factory item whose name is not "Default", so the name that the
              // load sets can be checked below.
              const auto chosen = std::find_if (items.begin(), items.end(), [] (const auto& i) { return ! i.isUser && i.name != "Default"; });
              ASSERT_NE (chosen, items.end());
              e.getBrowser()->chooseItem (*chosen);
              // The load itself has already happened when chooseItem returns; only the browser's
              // closing is deferred, as the next line expects.
              EXPECT_EQ (processor->platform.currentPresetName(), chosen->name);
              EXPECT_NE (e.getBrowser(), nullptr) << "the browser closes from the message loop";
              pumpMessagesFor (30);
          },
          nothing, {} },
        { "Escape in the browser, then the loop", [&]
          {
              e.showPresetBrowser (true);
              EXPECT_TRUE (e.getBrowser()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
              pumpMessagesFor (30);
          },
          nothing, {} },
        { "closing with nothing open", [&] { e.closeOverlay(); }, nothing, {} },
    };

    // SCOPED_TRACE attaches the step's name to every failure reported inside the step.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.run();
        EXPECT_EQ (slotOf (e), step.expected);
        if (step.check)
            step.check();
    }
}

// In each case the first overlay asks to close, and then, before the message loop runs, a second
// overlay replaces or follows it. The queued request must not close the newer overlay.
TEST_F (Overlays, ACloseRequestClosesOnlyTheOverlayThatAsked)
{
    auto& e = openOnDesktop();

    struct Case
    {
        const char* what;
        std::function<void()> openFirst, openSecond;
        Overlays::Slot afterwards;
        bool browserAsks = false; // the browser's own close (Escape in its list), not the overlay's
    };
    const Case cases[] = {
        { "browser, then about card", [&] { e.showPresetBrowser (true); }, [&] { e.showAbout (true); }, aboutShown },
        { "about card, then browser", [&] { e.showAbout (true); }, [&] { e.showPresetBrowser (true); }, browserShown },
        { "browser, closed and opened again", [&] { e.showPresetBrowser (true); },
          [&]
          {
              e.closeOverlay();
              e.showPresetBrowser (true);
          },
          browserShown },
        { "browser asking itself, closed and opened again", [&] { e.showPresetBrowser (true); },
          [&]
          {
              e.closeOverlay();
              e.showPresetBrowser (true);
          },
          browserShown, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.openFirst();
        // Asked, but the answer waits for the loop.
        if (c.browserAsks)
            ASSERT_TRUE (e.getBrowser()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            e.getOverlay()->onClose();
        // The second overlay is already in place when the pump runs, so the queued request must
        // match the overlay that made it, not whatever the slot holds at that moment.
        c.openSecond();
        pumpMessagesFor (30);
        EXPECT_EQ (slotOf (e), c.afterwards);

        // The new overlay still closes on its own request.
        ASSERT_NE (e.getOverlay(), nullptr);
        // A request from the current overlay still closes it, so the earlier request did not
        // disable later ones.
        e.getOverlay()->onClose();
        pumpMessagesFor (30);
        EXPECT_EQ (slotOf (e), nothing);
    }
}

// Both close paths are queued, and then the editor is destroyed before the loop runs them.
TEST_F (Overlays, AClosingRequestOutlivedByItsEditorDoesNothing)
{
    auto& e = open();
    e.showPresetBrowser (true);
    e.getOverlay()->onClose();
    e.getBrowser()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    editor.reset();
    pumpMessagesFor (50);
    SUCCEED(); // ASan and UBSan builds turn a stale call into a failure
}

// The resize grip is checked both by hit testing and by pixels, on the bare editor and then over
// each overlay kind and the save plate, before and after each one closes.
TEST_F (Overlays, TheGripLiesUnderEveryOverlayAndThePlateAndComesBackAfter)
{
    auto& e = openOnDesktop();
    auto* grip = e.getResizer();
    ASSERT_NE (grip, nullptr);
    const auto corner = grip->getBounds();
    // What the mouse meets at the grip's centre, and what the window shows there.
    const auto atCorner = [&] { return e.getComponentAt (corner.getCentre()); };
    // Renders only the grip's rectangle of the editor, including its children.
    const auto cornerShot = [&] { return e.createComponentSnapshot (corner, true, 1.0f); };
    // Renders the same rectangle with the grip hidden, then shows it again. Equal images mean that
    // none of the grip's pixels reach the screen.
    const auto withoutGrip = [&]
    {
        grip->setVisible (false);
        auto shot = cornerShot();
        grip->setVisible (true);
        return shot;
    };
    // Compares pixel by pixel; both images come from the same corner rectangle, so their sizes
    // match.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // On the bare editor, a mouse at the corner reaches the grip.
    ASSERT_EQ (atCorner(), grip);
    ASSERT_FALSE (same (cornerShot(), withoutGrip())) << "the grip shows on the bare editor";

    struct Case
    {
        const char* what;
        std::function<void()> open, close;
    };
    const Case cases[] = {
        { "browser", [&] { e.showPresetBrowser (true); }, [&] { e.closeOverlay(); } },
        { "about card", [&] { e.showAbout (true); }, [&] { e.closeOverlay(); } },
        { "save plate", [&] { e.showSaveAs(); }, [&] { if (auto* plate = openPlate()) plate->close(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.open();
        pumpMessagesFor (50);
        // The veil now covers the corner, so the hit test finds something other than the grip.
        EXPECT_NE (atCorner(), grip) << "the veil takes the mouse";
        EXPECT_TRUE (same (cornerShot(), withoutGrip())) << "nothing of the grip over the veil";

        c.close();
        pumpMessagesFor (50);
        EXPECT_EQ (atCorner(), grip) << "the grip is back and takes the mouse";
        EXPECT_TRUE (grip->isVisible());
        // After closing, the grip is again visible and kept on top of its siblings.
        EXPECT_TRUE (grip->isAlwaysOnTop());
    }
}

// At scales of 1, 0.75 and 2, the rename alert's native window must be centred within 1 px of the
// browser's centre on screen.
TEST_F (Overlays, TheRenameDialogIsCentredOnTheBrowser)
{
    // Saves a user preset first, so that the browser lists a user row for renameFirstUserRow to
    // act on.
    ASSERT_EQ (processor->platform.saveUserPreset ("My Vocal Chain", {}, false), 0);
    auto& e = openOnDesktop();
    for (const auto scale : { 1.0f, 0.75f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e.setScale (scale, false);
        e.showPresetBrowser (true);
        pumpMessagesFor (50);
        auto* browser = e.getBrowser();
        ASSERT_NE (browser, nullptr);
        ASSERT_TRUE (mirra::test::renameFirstUserRow (*browser));
        pumpMessagesFor (50);
        const auto alerts = gui::openAlerts();
        ASSERT_EQ (alerts.size(), 1);
        auto* alert = alerts.getFirst();
        auto* peer = alert->getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer's bounds are the alert's native window in screen coordinates, which can be
        // compared with the browser's getScreenBounds.
        const auto centre = peer->getBounds().toFloat().getCentre();
        const auto target = browser->getScreenBounds().toFloat().getCentre();
        EXPECT_NEAR (centre.x, target.x, 1.0f);
        EXPECT_NEAR (centre.y, target.y, 1.0f);
        alert->exitModalState (0);
        pumpMessagesFor (20);
        e.closeOverlay();
    }
}

TEST_F (Overlays, Screenshots)
{
    auto& e = openOnDesktop();

    e.showPresetBrowser (true);
    pumpMessagesFor (100);
    const auto box = e.getOverlay()->getBox();
    // The overlay's transform is a pure scale, as the first test shows, so mat00 is the scale
    // factor.
    const auto scale = e.getOverlay()->getTransform().mat00;
    // The frosted box lies in the middle of the view.
    EXPECT_NEAR ((box.getCentreX() * scale), 500.0, 2.0);
    EXPECT_NEAR ((box.getCentreY() * scale), 170.0, 2.0);
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-browser-overlay.png"));

    e.showAbout (true);
    pumpMessagesFor (100);
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-about-overlay.png"));
    e.closeOverlay();

    e.showSaveAs();
    pumpMessagesFor (100);
    auto* plate = openPlate();
    ASSERT_NE (plate, nullptr);
    EXPECT_EQ (plate->title, "Save preset");
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-save-plate.png"));
    plate->close();
}

// A layer taken off the view and kept alive is no longer tied to the grip's keeper: it may show,
// hide and go after the keeper has gone (the sanitizers see a call into the keeper it left).
TEST (ResizerUnderLayers, ALayerTakenOffTheViewMayOutliveTheKeeper)
{
    juce::Component view, part, grip;
    view.addAndMakeVisible (part);
    auto layer = std::make_unique<juce::Component>();
    // part is passed in the keeper's list, and the grip still goes on top after update(). The
    // layer added later is not in the list, and it takes that place away.
    auto keeper = std::make_unique<tavrin::ResizerUnderLayers> (view, std::vector<const juce::Component*> { &part },
                                                                [&grip]() -> juce::Component* { return &grip; });
    keeper->update();
    EXPECT_TRUE (grip.isAlwaysOnTop());

    // Adding the layer as a child is enough for the keeper to react; update() is not called again.
    view.addAndMakeVisible (*layer);
    EXPECT_FALSE (grip.isAlwaysOnTop()) << "covered by the layer";
    layer->setVisible (false);
    EXPECT_TRUE (grip.isAlwaysOnTop()) << "a hidden layer covers nothing";
    layer->setVisible (true);
    // The layer leaves the view while the keeper still exists, so the keeper must let go of it at
    // this point.
    view.removeChildComponent (layer.get());

    // With the keeper gone, the layer's visibility changes and its destruction must not call into
    // the keeper.
    keeper.reset();
    layer->setVisible (false);
    layer->setVisible (true);
    layer.reset();
}
