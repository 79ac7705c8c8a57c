#include "core/TimingOffsets.h"

#include "core/SettingsBlock.h"

namespace
{
// The field between the sixth and the seventh offset is read by nothing; a
// block set up here holds 402 there and one the panel changed 0, the bytes
// settings files have always held, so that older readers see no change.
constexpr int setUpTimingField = 402;
constexpr int changedTimingField = 0;
} // namespace

TimingOffsets::TimingOffsets (PluginKind k, Guarded<ProgramStore>& s, AcceptSettingsBytes accept) noexcept
    : kind (k), store (s), acceptSettingsBytes (accept)
{
}

void TimingOffsets::loadTimingOffsets()
{
    const auto held = store.lock();
    if (held->settings.getSettingsInt (SettingsBlock::timingMarker) != timingMarkerValue)
    {
        held->settings.setSettingsInt (SettingsBlock::timingMarker, timingMarkerValue);
        for (int code = 0; code < maxTimingOffsets - 1; ++code)
            held->settings.setSettingsInt (SettingsBlock::timingOffsets + code * (int)sizeof (juce::int32), 0);
        held->settings.setSettingsInt (SettingsBlock::latencyMode, setUpTimingField);
        held->settings.setSettingsInt (SettingsBlock::seventhTimingOffset, 0);
        // Set up, not chosen: another instance's timing stays on disk.
        acceptSettingsBytes (*held, SettingsBlock::timingMarker, (int)sizeof (juce::int32));
        acceptSettingsBytes (*held, SettingsBlock::timingOffsets,
                             SettingsBlock::seventhTimingOffset + (int)sizeof (juce::int32) -
                                 SettingsBlock::timingOffsets);
    }

    for (int code = 0; code < maxTimingOffsets - 1; ++code)
        timingOffsets[(size_t)code] =
            held->settings.getSettingsInt (SettingsBlock::timingOffsets + code * (int)sizeof (juce::int32));
    timingOffsets[maxTimingOffsets - 1] = held->settings.getSettingsInt (SettingsBlock::seventhTimingOffset);
    numTimingOffsets = maxTimingOffsets;
}

void TimingOffsets::setTimingOffsets (const juce::Array<int>& offsets)
{
    if (kind != PluginKind::instrument)
        return;

    const int count = juce::jmin (offsets.size(), maxTimingOffsets);
    // Readers may see the old count with new entries for a moment: each
    // entry on its own is always a whole value.
    numTimingOffsets = juce::jmin (numTimingOffsets.load(), count);
    for (int i = 0; i < count; ++i)
        timingOffsets[(size_t)i] = offsets.getUnchecked (i);
    numTimingOffsets = count;

    const auto held = store.lock();
    held->settings.setSettingsInt (SettingsBlock::timingMarker, timingMarkerValue);
    for (int code = 0; code < maxTimingOffsets - 1; ++code)
        held->settings.setSettingsInt (SettingsBlock::timingOffsets + code * (int)sizeof (juce::int32), offsets[code]);
    held->settings.setSettingsInt (SettingsBlock::latencyMode, changedTimingField);
    held->settings.setSettingsInt (SettingsBlock::seventhTimingOffset, offsets[maxTimingOffsets - 1]);
}

int TimingOffsets::timingOffsetForCode (int code) const noexcept
{
    if (kind != PluginKind::instrument)
        return 0;
    if ((unsigned int)code >= (unsigned int)numTimingOffsets.load())
        return 0;
    // A damaged settings file must not hold messages back for hours.
    return juce::jlimit (0, maxTimingOffsetMs, timingOffsets[(size_t)code].load());
}

int TimingOffsets::currentTimingOffset() const noexcept
{
    return timingOffsetForCode (sampleRateCode.load());
}

juce::Array<int> TimingOffsets::getTimingOffsets() const
{
    juce::Array<int> list;
    for (int i = 0; i < numTimingOffsets.load(); ++i)
        list.add (timingOffsets[(size_t)i].load());
    return list;
}
