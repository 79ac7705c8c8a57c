/*
 * Lets the effect captions and maxima change while other threads read them, without a lock. No
 * string is rewritten for this: updateEffectCaptions stores an effect type, and operator[] uses it
 * to choose between the table's own text and a constant caption set. CaptionColumn::set goes the
 * other way and returns 47 to 49 to the table's own texts, so it belongs to the fills.
 */
#include "params/ParameterTable.h"

namespace
{
constexpr int numEffectCaptions = 3; // ids 47, 48, 49
constexpr float wideEffectMaximum = 255.0f;
constexpr float narrowEffectMaximum = 127.0f;

using EffectCaptions = std::array<juce::String, numEffectCaptions>;

// The captions of 47, 48 and 49 for each effect type. Built once and never
// changed, so a reader may hold a reference on any thread.
const std::array<EffectCaptions, ParameterTable::numEffectTypes>& effectCaptionSets()
{
    static const std::array<EffectCaptions, ParameterTable::numEffectTypes> sets{{
        {"DEPTH/MIX", "TIME", "FBACK/MISC"},   // OFF
        {"MIX", "DELAY TIME", "FEEDBACK"},     // DELAY
        {"MIX", "DELAY TIME", "FEEDBACK"},     // BBD DELAY
        {"MIX", "TIME", "FEEDBACK"},           // TAPE 1
        {"MIX", "TIME", "FEEDBACK"},           // TAPE 2
        {"DEPTH", "RATE", "LPF CUTOFF"},       // CHORUS
        {"DEPTH", "RATE", "FEEDBACK"},         // FLANGER
        {"DEPTH", "RATE", "FEEDBACK"},         // PHASER
        {"MIX", "FREQUENCY", "RESONANCE"},     // HP FILTER
        {"LEVEL", "GAIN", "TONE"},             // DISTORTION
        {"MIX", "FREQUENCY", "TRACK"},         // RING MOD
        {"DRIVE", "SPEED", "MIC DISTAN"},      // ROTAR SPKR
        {"WOW AMT", "WOW FREQ", "TAPE DRIVE"}, // LO-FI
    }};
    return sets;
}

bool isEffectCaption (int id) noexcept
{
    return id >= ParameterId::fxDepthMix && id < ParameterId::fxDepthMix + numEffectCaptions;
}
} // namespace

const juce::String& ParameterTable::CaptionColumn::operator[] (int id) const noexcept
{
    if (isEffectCaption (id))
    {
        // Loaded once, so the test and the index use the same type even if updateEffectCaptions
        // runs in between. Type 8 with id 49, for example, gives RESONANCE.
        const auto type = effectType.load (std::memory_order_acquire);
        if (type != writtenCaptions)
            return effectCaptionSets()[(size_t)type][(size_t)(id - ParameterId::fxDepthMix)];
    }
    return names[(size_t)id];
}

void ParameterTable::CaptionColumn::set (int id, const juce::String& text)
{
    names[(size_t)id] = text;
    if (isEffectCaption (id))
        effectType.store (writtenCaptions, std::memory_order_release);
}

ParameterTable::MaximumColumn::MaximumColumn() noexcept
{
    for (auto& v : values)
        v.store (0.0f, std::memory_order_relaxed);
}

void ParameterTable::updateEffectCaptions (int fxType) noexcept
{
    // The type becomes an index into 13 caption sets, so 13 or more must not get through.
    if (fxType < 0 || fxType >= numEffectTypes)
        return;
    maxValue.set (ParameterId::fxDepthMix, fxType == 0 ? wideEffectMaximum : narrowEffectMaximum);
    maxValue.set (ParameterId::fxFeedbackMisc, wideEffectMaximum);
    // Stored last, with release, so a reader that gets the new type also sees the maxima set
    // above.
    shortName.effectType.store (fxType, std::memory_order_release);
}
