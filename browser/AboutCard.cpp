/*
 * Draws an about card: a shaded left panel with icon, wordmark and subtitle, and a right column of
 * label and value rows, three keys and a footer of credit lines with an optional maker logo.
 * refresh rebuilds the rows from the supplied info and the check state, and both resized and paint
 * place things from rowsTopFor, so the keys sit just below the rows. An update check runs as
 * startCheck, then the info's checkForUpdates callback, then finishCheck. A shared CheckReply sits
 * between them, so the card gets one answer, or "Could not check" if the callback drops its reply,
 * and no call once the card is gone.
 */
#include "browser/AboutCard.h"

#include "core/SystemOpener.h"
#include "editor/Fonts.h"
#include "editor/Glass.h"
#include "editor/Palette.h"

#include <cmath>

namespace tavrin
{
namespace
{
const juce::String middleDot = juce::CharPointer_UTF8 ("\xc2\xb7");

const juce::String creditLine = juce::String (juce::CharPointer_UTF8 ("\xc2\xa9"))
                              + " 2026 Tavrin DSP. Designed and built by Tavrin DSP.";
const juce::String othersLine = "All other trademarks are the property of their owners.";

// columnX minus leftPanelWidth leaves a 40 px gap between the panel and the rows.
constexpr int leftPanelWidth = 340;
constexpr int columnX = 380;
constexpr int aboutRowHeight = 36;
constexpr int keyHeight = 36;
constexpr int keyGap = 10;

juce::Font cardKeyFont() { return fonts::font (fonts::condensedBold, 14.0f, 0.08f); }

// Answers the card at most once. When every copy of the reply is dropped unanswered, the
// check can no longer report, so the card stops waiting.
struct CheckReply
{
    // The SafePointer turns null once the card is deleted, so neither answer nor the destructor
    // reaches a destroyed card.
    explicit CheckReply (AboutCard* c) : card (c) {}

    // Runs when the last shared copy of the reply is released; callAsync delivers the failure on
    // the message thread, whichever thread drops that copy.
    ~CheckReply()
    {
        if (answered)
            return;
        auto target = card;
        juce::MessageManager::callAsync ([target]
        {
            if (auto* c = target.getComponent())
                c->finishCheck ("Could not check");
        });
    }

    void answer (const juce::String& status)
    {
        // std::exchange sets the flag and returns its old value, so a second answer is ignored and
        // the destructor later posts nothing.
        if (std::exchange (answered, true))
            return;
        if (auto* c = card.getComponent())
            c->finishCheck (status);
    }

    juce::Component::SafePointer<AboutCard> card;
    bool answered = false;
};
} // namespace

//==============================================================================
AboutCard::Key::Key (const juce::String& label) : juce::Button (label) {}

// A highlight moves each channel toward 255 by dividing the distance by 1.12 (100 becomes 116);
// pressed divides by 1.15 (100 becomes 86); both apply in that order when both hold. Disabled
// keeps 40 % of the alpha: 255 becomes 102.
juce::Colour AboutCard::Key::faceColour (juce::Colour fill, bool highlighted, bool down, bool enabled)
{
    const auto f = enabled ? 1.0f : 0.4f;
    auto channel = [highlighted, down] (juce::uint8 x)
    {
        int v = x;
        if (highlighted)
            v = (int) (255.0 - (255.0 - v) / 1.12);
        if (down)
            v = (int) (v / 1.15);
        return (juce::uint8) juce::jlimit (0, 255, v);
    };
    const auto alpha = juce::jmin (255, juce::roundToInt (fill.getAlpha() * f));
    return juce::Colour (channel (fill.getRed()), channel (fill.getGreen()), channel (fill.getBlue()),
                         (juce::uint8) alpha);
}

// Weighted brightness picks dark ink or white text: a white fill gives 1.0 and ink, pure red gives
// 0.49 and white, pure green gives 0.83 and ink.
juce::Colour AboutCard::Key::textColour (juce::Colour fill, bool enabled)
{
    const auto r = fill.getFloatRed(), g = fill.getFloatGreen(), b = fill.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    const auto base = brightness > 0.55f ? palette::ink : juce::Colours::white;
    const auto f = enabled ? 1.0f : 0.4f;
    return base.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (base.getAlpha() * f)));
}

void AboutCard::Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                             (float) juce::jmax (0, getHeight() - 2));
    // Keys without a fill colour are drawn as glass buttons.
    if (fill == nullptr)
    {
        glass::drawButton (g, box, getButtonText(), highlighted, down, isEnabled(), false, false, 14.0f);
        return;
    }

    const auto enabled = isEnabled();
    const auto f = enabled ? 1.0f : 0.4f;
    g.setColour (faceColour (*fill, highlighted, down, enabled));
    g.fillRoundedRectangle (box, 6.0f);

    g.setColour (juce::Colours::white.withAlpha (0.18f * f));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, (float) juce::jmax (0, getWidth() - 3), (float) juce::jmax (0, getHeight() - 3) },
                            6.0f, 1.0f);

    g.setColour (textColour (*fill, enabled));
    g.setFont (cardKeyFont());
    // The text drops 1 px while the key is held down.
    fonts::drawText (g, getButtonText(), box.withY (box.getY() + (down ? 1.0f : 0.0f)), juce::Justification::centred, false);
}

//==============================================================================
AboutCard::AboutCard (AboutInfo infoToUse) : info (std::move (infoToUse))
{
    const auto domain = domainOf (info.website);
    siteKey.setButtonText (domain.toUpperCase());

    // Only the check key gets a solid accent face. The pointer refers to the card's own info, so
    // it stays valid as long as the card does.
    checkKey.fill = &info.accent;
    checkKey.setTooltip ("Look for a newer version now");
    manualKey.setTooltip ("Open the user manual");
    siteKey.setTooltip ("Open " + domain + " in your browser");

    checkKey.onClick = [this] { startCheck(); };
    manualKey.onClick = [this] { openManualOrPage(); };
    siteKey.onClick = [this] { openLink (info.website); };

    for (auto* key : { &checkKey, &manualKey, &siteKey })
        addAndMakeVisible (key);

    // Builds the rows and then lays out the keys, which are placed from the row count.
    refresh();
}

AboutCard::~AboutCard() = default;

juce::String AboutCard::domainOf (const juce::String& website)
{
    return website.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
}

// Centres the rows with 218 px reserved for the rest: height 528 with two rows gives 52 + (528 -
// 72 - 218) / 2 = 171. Heights too small for that stay at 52.
int AboutCard::rowsTopFor (int height, int rowCount)
{
    return 52 + juce::jmax (0, (height - aboutRowHeight * rowCount - 218) / 2);
}

void AboutCard::refresh()
{
    // Without an update callback the state comes from a default-constructed AboutUpdate.
    latestUpdate = info.update ? info.update() : AboutUpdate {};

    rows.clear();
    auto version = info.version;
    if (info.build > 0)
        version << " (build " << info.build << ")";
    version << " " << middleDot << " 64-bit";
    rows.push_back ({ "Version", version, false });

    Row status { "Updates", {}, false };
    // A running check wins over any stored state. Only an available update is highlighted. Any
    // state other than 1 to 3 falls back to the text from the last finishCheck.
    if (checking)
        status.value = "Checking...";
    else if (latestUpdate.state == 2)
        status = { "Updates", "Version " + latestUpdate.latest + " available", true };
    else if (latestUpdate.state == 1)
        status.value = "Up to date";
    else if (latestUpdate.state == 3)
        status.value = "Could not check";
    else
        status.value = lastStatus.isNotEmpty() ? lastStatus : juce::String ("Not checked");
    rows.push_back (status);

    // Disabling the key during a check matches startCheck's guard against a second check.
    checkKey.setEnabled (! checking);
    resized();
    repaint();
}

void AboutCard::startCheck()
{
    if (! info.checkForUpdates || checking)
        return;

    checking = true;
    lastStatus = {};
    refresh();

    // Every copy the callback makes shares one reply and one answered flag, so the card is
    // answered only once.
    auto reply = std::make_shared<CheckReply> (this);
    info.checkForUpdates ([reply] (const juce::String& status) { reply->answer (status); });
}

void AboutCard::finishCheck (const juce::String& status)
{
    // Ignores a reply that arrives when no check is running, such as a posted failure after the
    // card has already finished.
    if (! checking)
        return;
    checking = false;
    lastStatus = status;
    refresh();
}

void AboutCard::openManualOrPage()
{
    // The manual callback is preferred, then the URL. With neither, clicking does nothing.
    if (info.openManual)
        info.openManual();
    else if (info.manualUrl.isNotEmpty())
        openLink (info.manualUrl);
}

//==============================================================================
void AboutCard::resized()
{
    // With height 528 and two rows: 171 + 72 + 28 = 271.
    const auto top = rowsTopFor (getHeight(), (int) rows.size()) + aboutRowHeight * (int) rows.size() + 28;
    auto x = columnX;
    for (auto* key : { &checkKey, &manualKey, &siteKey })
    {
        // Hidden keys take no space, so the visible ones close up from columnX.
        if (! key->isVisible())
            continue;
        // Each key is its text width plus 40 px of padding.
        const auto w = (int) std::ceil (fonts::stringWidth (cardKeyFont(), key->getButtonText())) + 40;
        key->setBounds (x, top, w, keyHeight);
        x += w + keyGap;
    }
}

void AboutCard::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const auto fw = (float) W, fh = (float) H;
    // Width of the right column: for W = 1000, u = 584, ending 36 px before the right edge.
    const auto u = juce::jmax (0, W - 416);

    {
        // The saved state limits the rounded clip to the panel drawing.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path shape;
        shape.addRoundedRectangle (0.0f, 0.0f, fw, fh, 16.0f);
        g.reduceClipRegion (shape);

        const juce::Rectangle<float> panel (0.0f, 0.0f, (float) leftPanelWidth, fh);
        g.setGradientFill (juce::ColourGradient (palette::slate.withAlpha ((juce::uint8) 235), 0.0f, 0.0f,
                                                 palette::ink.withAlpha ((juce::uint8) 140), (float) leftPanelWidth, fh, false));
        g.fillRect (panel);
        // A white sheen that fades out halfway down the panel.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 15), 0.0f, 0.0f,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, fh / 2.0f, false));
        g.fillRect (panel);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
        // A 1 px divider on the panel's right edge.
        g.fillRect (juce::Rectangle<float> ((float) leftPanelWidth - 1.0f, 0.0f, 1.0f, fh));
    }

    const auto m = fh / 2.0f;
    auto y = m - 38.0f;
    if (info.icon != nullptr)
    {
        info.icon->drawWithin (g, { 36.0f, m - 115.0f, 268.0f, 128.0f }, juce::RectanglePlacement::centred, 1.0f);
        // With an icon, the wordmark moves from just above centre (m - 38) to below the icon (m +
        // 39).
        y = m + 39.0f;
    }

    const juce::Rectangle<float> wordmarkBox (36.0f, y, 268.0f, 40.0f);
    if (info.logo != nullptr)
    {
        info.logo->drawWithin (g, wordmarkBox, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (palette::cream);
        g.setFont (fonts::font (fonts::condensedBlack, 40.0f, 0.06f));
        fonts::drawText (g, info.wordmark, wordmarkBox, juce::Justification::centred, false);
    }

    g.setColour (palette::silver);
    g.setFont (fonts::font (fonts::condensedSemiBold, 15.0f, 0.16f));
    fonts::drawText (g, info.subtitle, juce::Rectangle<float> (12.0f, y + 56.0f, 316.0f, 20.0f), juce::Justification::centred, false);

    const auto top = rowsTopFor (H, (int) rows.size());
    // For u = 584: labelWidth 198.56, valueX 579, valueWidth 385.
    const auto labelWidth = 0.34f * (float) u;
    const auto valueX = juce::roundToInt (columnX + labelWidth);
    const auto valueWidth = juce::roundToInt ((float) u - labelWidth);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto rowY = top + aboutRowHeight * (int) i;
        g.setColour (palette::mist);
        g.setFont (fonts::font (fonts::condensedSemiBold, 15.0f, 0.04f));
        fonts::drawText (g, rows[i].label, juce::Rectangle<float> ((float) columnX, (float) rowY, labelWidth, (float) aboutRowHeight),
                    juce::Justification::centredLeft, false);

        // Fitted on one line: squeezed to 90 % at most, then cut.
        auto valueFont = fonts::font (fonts::condensedSemiBold, 16.0f, 0.03f);
        const auto natural = fonts::stringWidth (valueFont, rows[i].value);
        if (natural > (float) valueWidth && natural > 0.0f)
            valueFont.setHorizontalScale (juce::jmax (0.9f, (float) valueWidth / natural));
        g.setColour (rows[i].highlight ? palette::wheat : palette::cream);
        g.setFont (valueFont);
        fonts::drawText (g, rows[i].value, juce::Rectangle<int> (valueX, rowY, valueWidth, aboutRowHeight).toFloat(),
                         juce::Justification::centredLeft, true);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 23));
        // The rule sits on the last pixel row of each 36 px row.
        g.fillRect (columnX, rowY + 35, u, 1);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
    g.fillRect (columnX, H - 96, u, 1);

    float logoWidth = 0.0f;
    if (info.makerLogo != nullptr)
    {
        const auto bounds = info.makerLogo->getDrawableBounds();
        // Keeps the logo's aspect at 22 px high: bounds of 100 by 50 give 44 px, right-aligned to
        // the column end. Zero height gives no logo width.
        logoWidth = bounds.getHeight() > 0.0f ? 22.0f * bounds.getWidth() / bounds.getHeight() : 0.0f;
        info.makerLogo->drawWithin (g, { (float) (columnX + u) - logoWidth, fh - 68.0f, logoWidth, 22.0f },
                                    juce::RectanglePlacement::centred, 0.85f);
    }

    const juce::String lines[] { creditLine, info.trademark, othersLine };
    const juce::Colour colours[] { palette::silver, palette::mist, palette::mist };
    g.setFont (fonts::font (fonts::condensedSemiBold, 13.0f, 0.03f));
    for (int k = 0; k < 3; ++k)
    {
        g.setColour (colours[k]);
        // Lines are 18 px apart from H - 84 and end 20 px short of the logo, so text never runs
        // under it.
        fonts::drawText (g, lines[k], juce::Rectangle<float> ((float) columnX, fh - 84.0f + 18.0f * (float) k,
                                                      (float) u - logoWidth - 20.0f, 18.0f),
                    juce::Justification::centredLeft, true);
    }
}
} // namespace tavrin
