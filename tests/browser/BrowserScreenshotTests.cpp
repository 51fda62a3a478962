// Renders the browser as the editor shows it (in its glass overlay, at the overlay's scale for a
// 100 % editor) into <build dir>/screenshots, for a person to look at.
#include "BrowserTestSupport.h"

#include "browser/PresetCallbacks.h"
#include "core/MirraProcessor.h"
#include "core/UserFilesFixture.h"
#include "editor/Glass.h"
#include "editor/LookAndFeel.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
using tavrin::PresetBrowser;
using namespace mirra::test;

constexpr float overlayScale = 0.629f; // 1526 x 528 shown as about 960 x 332

// What lies under the overlay: a dark panel with some texture for the frost to blur.
class Backdrop : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2a2f3a));
        juce::Random random (7);
        for (int i = 0; i < 60; ++i)
        {
            g.setColour (juce::Colour (0xff8a7a5a).withAlpha (0.25f));
            g.fillEllipse ((float) random.nextInt (getWidth()), (float) random.nextInt (getHeight()), 60.0f, 60.0f);
        }
    }
};

class BrowserScreenshots : public UserFilesTest
{
protected:
    void SetUp() override
    {
        UserFilesTest::SetUp();
        // A user preset, a favourite, and a current preset deep in the list.
        ASSERT_EQ (processor.platform.saveUserPreset ("My Vocal Chain", { "Vocals", { "warm", "vocal" }, "My own lead vocal" }, false),
                   sarvik::saveOk);
        ASSERT_TRUE (processor.platform.loadFactoryPreset (12, false));
        processor.platform.runPendingActions();
        sarvik::setFavourites ({ "F:" + sarvik::factoryPresets()[11].name, "U:My Vocal Chain" });

        auto callbacks = sarvik::ui::presetCallbacks (processor);
        callbacks.getKeepOpen = [this] { return keepOpen; };
        callbacks.setKeepOpen = [this] (bool on) { keepOpen = on; };
        callbacks.close = [] {};
        callbacks.loadItem = [] (const Item&) {};
        auto owned = std::make_unique<PresetBrowser> (std::move (callbacks));
        browser = owned.get();

        // The editor makes its menu look the process default while it is open.
        juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);
        backdrop.setSize (1600, 620);
        overlay = std::make_unique<tavrin::GlassOverlay> (backdrop, std::move (owned), juce::Point<int> (1526, 528), [] {});
        backdrop.addAndMakeVisible (*overlay);
        overlay->setBounds (backdrop.getLocalBounds());
        backdrop.addToDesktop (0);
        backdrop.setVisible (true);
        pumpMessagesFor (50);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        overlay.reset();
        backdrop.removeFromDesktop();
        pumpMessagesFor (20);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        UserFilesTest::TearDown();
    }

    juce::Image snapshot (float scale = overlayScale)
    {
        return overlay->createComponentSnapshot (overlay->getBox(), true, scale);
    }

    // The snapshot with another window drawn over it where it lies on screen. Here the browser
    // is unscaled on the desktop: a dialog takes the browser's scale, so it is scaled as the
    // snapshot is; a menu keeps the editor's UI size (100 %), so it is drawn as it is.
    juce::Image withWindow (juce::Component& window, float windowScale = overlayScale)
    {
        auto image = snapshot();
        juce::Graphics g (image);
        const auto origin = overlay->getBox().getPosition() + overlay->getScreenPosition();
        const auto at = (window.getScreenPosition() - origin).toFloat() * overlayScale;
        g.drawImageAt (window.createComponentSnapshot (window.getLocalBounds(), true, windowScale),
                       juce::roundToInt (at.x), juce::roundToInt (at.y));
        return image;
    }

    static juce::Component* topWindowNamed (const char* typeName)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); juce::String (typeid (*c).name()).contains (typeName))
                return c;
        return nullptr;
    }

    tavrin::MenuLook menuLook;
    MirraProcessor processor;
    bool keepOpen = false;
    Backdrop backdrop;
    std::unique_ptr<tavrin::GlassOverlay> overlay;
    PresetBrowser* browser = nullptr;
};

TEST_F (BrowserScreenshots, AllPresets)
{
    const auto rows = browser->visibleItems();
    ASSERT_GT (rows.size(), 3u);
    EXPECT_EQ (rows[(size_t) browser->getScroll() + 2].key(), "F:" + sarvik::factoryPresets()[12].name);

    const auto image = snapshot();
    EXPECT_NEAR (image.getWidth(), 960, 1);
    EXPECT_NEAR (image.getHeight(), 332, 1);
    EXPECT_TRUE (gui::writePng (image, "browser-all.png"));
    EXPECT_TRUE (gui::writePng (snapshot (2.0f * overlayScale), "browser-all-200.png"));
    EXPECT_TRUE (gui::writePng (snapshot (0.75f * overlayScale), "browser-all-75.png"));
}

TEST_F (BrowserScreenshots, Search)
{
    browser->getSearchBox().setText ("#warm vocal", true);
    pumpMessagesFor (20);
    EXPECT_FALSE (browser->visibleItems().empty());
    EXPECT_TRUE (gui::writePng (snapshot(), "browser-search.png"));
}

TEST_F (BrowserScreenshots, EmptyFavourites)
{
    sarvik::setFavourites ({});
    browser->refresh();
    browser->selectList ("Favourites");
    EXPECT_TRUE (browser->visibleItems().empty());
    EXPECT_TRUE (gui::writePng (snapshot(), "browser-empty-favourites.png"));
}

TEST_F (BrowserScreenshots, RowMenu)
{
    browser->mouseDown (gui::mouseEvent (*browser, { 700.0f, 140.0f + 40.0f * 4 + 19.0f },
                                         juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (pumpMessagesUntil ([] { return topWindowNamed ("MenuWindow") != nullptr; }, 3000));
    // Taken at once: without a focused window on the test display the menu may close itself soon.
    auto* menu = topWindowNamed ("MenuWindow");
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (gui::writePng (withWindow (*menu, 1.0f), "browser-row-menu.png"));
}

TEST_F (BrowserScreenshots, RenameDialog)
{
    ASSERT_TRUE (renameFirstUserRow (*browser));
    pumpMessagesFor (50);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (gui::writePng (withWindow (*alert), "browser-rename.png"));
}
} // namespace
