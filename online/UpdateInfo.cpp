/*
 * Tells whether an offered download link may be opened, swaps two offers member by member, and
 * compares dotted versions field by field as integers.
 */
#include "online/UpdateInfo.h"

#include "core/SystemOpener.h"

namespace tavrin::online
{
bool UpdateInfo::hasDownloadLink() const
{
    return tavrin::isSafeLink (download);
}

void UpdateInfo::swap (UpdateInfo& other) noexcept
{
    latest.swapWith (other.latest);
    released.swapWith (other.released);
    download.swapWith (other.download);
    notes.swapWith (other.notes);
    std::swap (critical, other.critical);
}

// "1.10" against "1.9" gives 1, since 10 > 9; "1.0" against "1" gives 0, since a missing field
// counts as 0.
int compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray left, right;
    left.addTokens (a.trim(), ".", {});
    right.addTokens (b.trim(), ".", {});
    // Blank text is cleared to zero fields, so it compares as all zeros.
    if (a.trim().isEmpty())
        left.clear();
    if (b.trim().isEmpty())
        right.clear();

    const auto fields = juce::jmax (left.size(), right.size());
    for (int i = 0; i < fields; ++i)
    {
        const auto x = i < left.size() ? left[i].getIntValue() : 0;
        const auto y = i < right.size() ? right[i].getIntValue() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
} // namespace tavrin::online
