/*
 * Builds the host's view of the processor's parameters: each JUCE parameter becomes an entry with
 * a 31-bit id, a range and CLAP flags, and values cross between the host's plain numbers and
 * JUCE's 0..1 normalised ones through that range. Lookups go by id, optionally short-cut by the
 * cookie the host passes back, which is the entry's own address in the table. Info, value-to-text
 * and text-to-value each resolve an entry first and return false when none matches.
 */
#include "clap/ParameterMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrin::clap
{
namespace
{
    // Copies text into a host's fixed-size field, always terminated, never splitting a character.
    void copyText (const juce::String& text, char* destination, size_t capacity)
    {
        // With no room at all not even a terminator may be written.
        if (capacity == 0)
            return;
        // The field is terminated before the copy, so it already reads as empty.
        destination[0] = 0;
        text.copyToUTF8 (destination, capacity);
    }
} // namespace

double HostParameter::plainFromNormalised (float normalised) const
{
    // Clamps to 0..1, maps through the range, then snaps to the interval; e.g. range 0..10 with
    // interval 1 turns 0.34 into 3.4 and then 3.
    return (double) range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

float HostParameter::normalisedFromPlain (double plain) const
{
    // NaN is passed out rather than clamped, since a NaN would slip through the limit below.
    if (std::isnan (plain))
        return std::numeric_limits<float>::quiet_NaN();
    plain = juce::jlimit ((double) range.start, (double) range.end, plain);
    // E.g. a stepped 0..4 range turns 2.7 into 2, which gives 0.5.
    if ((flags & CLAP_PARAM_IS_STEPPED) != 0)
        plain = std::trunc (plain);
    return range.convertTo0to1 ((float) plain);
}

clap_id ParameterMap::idFor (const juce::String& parameterId)
{
    // Clearing the top bit keeps every hashed id below CLAP_INVALID_ID, which has all bits set.
    return (clap_id) parameterId.hashCode() & 0x7fffffffu;
}

ParameterMap::ParameterMap (juce::AudioProcessor& processor)
{
    const auto& all = processor.getParameters();
    entries.reserve ((size_t) all.size());
    for (auto* parameter : all)
    {
        HostParameter entry;
        entry.parameter = parameter;

        // Parameters without an ID string fall back to their index, which may collide with a
        // hashed id; hasUniqueIds reports that.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            entry.id = idFor (withId->paramID);
        else
            entry.id = (clap_id) parameter->getParameterIndex();

        // Parameters without a range keep the default 0..1.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            entry.range = ranged->getNormalisableRange();

        // Whole-number steps: choices, switches and integers (JUCE calls the last not discrete).
        const bool wholeSteps = entry.range.interval >= 1.0f && std::floor (entry.range.interval) == entry.range.interval
                                && std::floor (entry.range.start) == entry.range.start;
        // E.g. interval 1 from start 0 is stepped; interval 0.5, or the default interval 0, is
        // not.
        if (parameter->isDiscrete() || parameter->isBoolean() || wholeSteps)
            entry.flags |= CLAP_PARAM_IS_STEPPED;
        if (parameter->isAutomatable())
            entry.flags |= CLAP_PARAM_IS_AUTOMATABLE;
        // The bypass parameter is forced stepped even if JUCE does not call it discrete.
        if (parameter == processor.getBypassParameter())
            entry.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;

        entries.push_back (entry);
    }
}

// Sorting a copy puts equal ids next to each other, so one pass finds any duplicate; an empty
// table counts as unique.
bool ParameterMap::hasUniqueIds() const
{
    std::vector<clap_id> ids;
    for (const auto& e : entries)
        ids.push_back (e.id);
    std::sort (ids.begin(), ids.end());
    return std::adjacent_find (ids.begin(), ids.end()) == ids.end();
}

const HostParameter* ParameterMap::find (clap_id id) const
{
    // Linear search in table order; the first entry with the id wins.
    for (const auto& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

const HostParameter* ParameterMap::find (clap_id id, const void* cookie) const
{
    // A cookie is only trusted when it points into our own table and agrees with the id.
    if (cookie != nullptr && ! entries.empty())
    {
        const auto* first = entries.data();
        const auto* candidate = static_cast<const HostParameter*> (cookie);
        // The cookie is used only if its address lies inside the table; any other pointer falls
        // back to the search by id.
        if (candidate >= first && candidate < first + entries.size() && candidate->id == id)
            return candidate;
    }
    return find (id);
}

bool ParameterMap::fillInfo (uint32_t index, clap_param_info_t& info) const
{
    const auto* e = at (index);
    if (e == nullptr)
        return false;

    // Zeroing first leaves every field not set below empty.
    std::memset (&info, 0, sizeof (info));
    info.id = e->id;
    info.flags = e->flags;
    // The cookie stays valid as long as the table does, since entries is never changed after
    // construction.
    info.cookie = const_cast<HostParameter*> (e);
    copyText (e->parameter->getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.min_value = e->range.start;
    info.max_value = e->range.end;
    // JUCE's default is normalised, so it goes through the range like any other value.
    info.default_value = e->plainFromNormalised (e->parameter->getDefaultValue());
    return true;
}

bool ParameterMap::valueToText (clap_id id, double plain, char* display, uint32_t size) const
{
    const auto* e = find (id);
    if (e == nullptr || display == nullptr || size == 0)
        return false;
    // The plain value is clamped and stepped on its way back to 0..1, so out-of-range input still
    // gets a text.
    const float normalised = e->normalisedFromPlain (plain);
    if (std::isnan (normalised))
        return false;
    // The same call and length as the VST3 wrapper's text of a value.
    copyText (e->parameter->getText (normalised, 128), display, size);
    return true;
}

bool ParameterMap::textToValue (clap_id id, const char* display, double& plain) const
{
    const auto* e = find (id);
    if (e == nullptr || display == nullptr)
        return false;
    // JUCE parses the text into a normalised value; a non-finite result means the text was not
    // understood.
    const float normalised = e->parameter->getValueForText (juce::String::fromUTF8 (display));
    if (! std::isfinite (normalised))
        return false;
    // The parsed value is clamped and snapped before it reaches the host.
    plain = e->plainFromNormalised (normalised);
    return true;
}
} // namespace tavrin::clap
