#pragma once
// TEMPORARY shim until the shared text fallback lands; replaced on merge.
#include <juce_gui_basics/juce_gui_basics.h>
namespace tavrin::text
{
inline float width (const juce::String& s, const juce::Font& f) { return f.getStringWidthFloat (s); }
inline void draw (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, juce::Justification j,
                  const juce::Font& f, juce::Colour c, bool ellipsis)
{
    g.setFont (f);
    g.setColour (c);
    g.drawText (s, r, j, ellipsis);
}
} // namespace tavrin::text
namespace tavrin::fonts
{
inline juce::Font font (int, float h, float k) { return juce::Font (h).withExtraKerningFactor (k); }
}
namespace tavrin::palette
{
inline const juce::Colour ink { 0xff0e1424 }, navy { 0xff172036 }, slate { 0xff222d48 }, steel { 0xff323e5c },
    smoke { 0xff68728a }, mist { 0xff8c95a8 }, silver { 0xffb3b9c6 }, cream { 0xfff4f1ea }, wheat { 0xfff5deae },
    amber { 0xffe4a43c };
}
namespace tavrin::online
{
struct UpdateInfo
{
    juce::String latest, released, download;
    juce::StringArray notes;
    bool critical = false;
    bool hasDownloadLink() const;
};
inline juce::String updateAvailableTitle() { return "Update available"; }
inline juce::String updateAvailableText (const UpdateInfo& i)
{
    auto t = "MIRRA-46 " + i.latest;
    if (i.released.isNotEmpty()) t << " (" << i.released << ")";
    t << " is available.";
    for (auto& n : i.notes) t << "\n" << juce::String::fromUTF8 ("\xc2\xb7 ") << n;
    return t;
}
}
namespace tavrin
{
inline std::function<void (const juce::String&)>& shimRecorder() { static std::function<void (const juce::String&)> r; return r; }
inline bool isSafeLink (const juce::String& u) { return u.startsWith ("https://") && ! u.containsAnyOf ("\"$` <>\\"); }
inline bool openLink (const juce::String& u) { if (! isSafeLink (u)) return false; if (shimRecorder()) shimRecorder() (u); return true; }
struct ScopedOpenerRecorder
{
    explicit ScopedOpenerRecorder (std::function<void (const juce::String&)> r) { shimRecorder() = std::move (r); }
    ~ScopedOpenerRecorder() { shimRecorder() = nullptr; }
};
}
inline bool tavrin::online::UpdateInfo::hasDownloadLink() const { return isSafeLink (download); }
