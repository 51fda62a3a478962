#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrin
{
struct AboutUpdate
{
    int state = 0; // 0 not checked, 1 up to date, 2 update available, 3 could not check
    juce::String latest;
};

struct AboutInfo
{
    juce::String wordmark;
    juce::String subtitle;
    std::shared_ptr<juce::Drawable> icon;
    std::shared_ptr<juce::Drawable> logo;
    std::shared_ptr<juce::Drawable> makerLogo;
    juce::String version;
    int build = 0;
    juce::String trademark;
    juce::String manualUrl;
    juce::String website;
    juce::Colour accent { 0xffe4a43c };
    std::function<AboutUpdate()> update;
    std::function<void()> openManual;
    // Starts a check; the reply is called once, on the message thread, with a status text.
    // Dropping the reply unanswered tells the card that no answer will come.
    std::function<void (std::function<void (const juce::String&)>)> checkForUpdates;
};

// The about overlay: product art on the left, version and update rows, three keys, the footer.
class AboutCard : public juce::Component
{
public:
    struct Row
    {
        juce::String label;
        juce::String value;
        bool highlight = false;
    };

    class Key : public juce::Button
    {
    public:
        explicit Key (const juce::String& label);

        // Face and text colours of a filled key; channels of the face are truncated as drawn.
        static juce::Colour faceColour (juce::Colour fill, bool highlighted, bool down, bool enabled);
        static juce::Colour textColour (juce::Colour fill, bool enabled);

        const juce::Colour* fill = nullptr;

    protected:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    explicit AboutCard (AboutInfo info);
    ~AboutCard() override;

    void refresh();

    // Ends a running check with the status text its reply brought (or "Could not check").
    void finishCheck (const juce::String& status);

    // The web domain in the site key's text, from the site address.
    static juce::String domainOf (const juce::String& website);
    static int rowsTopFor (int height, int rowCount);

    void paint (juce::Graphics&) override;
    void resized() override;

    AboutInfo info;
    AboutUpdate latestUpdate;
    bool checking = false;
    juce::String lastStatus;
    std::vector<Row> rows;
    Key checkKey { "CHECK FOR UPDATES" };
    Key manualKey { "MANUAL" };
    Key siteKey { juce::String() };

private:
    void startCheck();
    void openManualOrPage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutCard)
};
} // namespace tavrin
