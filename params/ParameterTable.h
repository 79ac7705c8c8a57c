#pragma once

#include "params/ValueFormat.h"

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

// Parameter ids with a meaning of their own. Ids 0-952 are program bytes
// (0-230 the front panel, 231-952 the sequence); 1000-1004 live outside the
// program.
namespace ParameterId
{
constexpr int lastPanel = 230;
constexpr int firstNameCharacter = 195;
constexpr int numNameCharacters = 20;
constexpr int category = 215;
constexpr int fxType = 46;
constexpr int fxDepthMix = 47;
constexpr int fxTime = 48;
constexpr int fxFeedbackMisc = 49;
constexpr int sequenceLength = 231;
constexpr int firstSequencer = 231;
constexpr int lastSequencer = 952;
constexpr int bank = 1000;
constexpr int program = 1001;
constexpr int sequencerPlay = 1002;
constexpr int sequencerRec = 1003;
constexpr int volume = 1004;
} // namespace ParameterId

// The descriptor of every parameter id, stored column by column: a
// ParameterDescriptor is the row of the twelve columns at one id. Readers
// index the columns directly by id (below 1200), without bounds checks.
// Cells that no fill writes are zero or empty.
//
// After the fills the columns change in one way only: the captions of 47-49
// and the maxima of 47 and 49 follow the effect type the editor last showed,
// while hosts read names and normalise on their own threads. So those
// captions come from constant sets chosen by an atomic index, and the maxima
// are atomic.
class ParameterTable
{
public:
    static constexpr int size = 1200;
    static constexpr int numEffectTypes = 13;

    // shortName: a caption column whose entries 47-49 follow the effect type.
    class CaptionColumn
    {
    public:
        const juce::String& operator[] (int id) const noexcept;

        // For the fills, before anyone reads. Writing one of 47-49 also puts
        // all three back on their written captions.
        void set (int id, const juce::String& text);

    private:
        friend class ParameterTable;
        static constexpr int writtenCaptions = -1;

        std::array<juce::String, size> names;
        std::atomic<int> effectType{writtenCaptions};
    };

    // maxValue: floats that may be read on any thread while the effect group
    // rewrites one.
    class MaximumColumn
    {
    public:
        MaximumColumn() noexcept;

        float operator[] (int id) const noexcept { return values[(size_t)id].load (std::memory_order_relaxed); }
        void set (int id, float value) noexcept { values[(size_t)id].store (value, std::memory_order_relaxed); }

    private:
        std::array<std::atomic<float>, size> values;
    };

    ParameterTable() = default;

    // The editor page's last width, the width of the page's bottom group.
    int storedPageWidth = 1200;

    CaptionColumn shortName;                 // caption on the page; the host's name when longName is empty
    std::array<juce::String, size> longName; // the host's name
    std::array<int, size> group{};           // page group 1-20; 0 none; 100 a name character; 101 the category
    std::array<int, size> section{};         // front-panel section, carried into the control
    std::array<int, size> minValue{};
    MaximumColumn maxValue;    // also the divisor of host normalisation
    std::array<int, size> x{}; // the control's box inside its group, unscaled
    std::array<int, size> y{};
    std::array<int, size> width{};
    std::array<int, size> height{};
    std::array<int, size> controlType{}; // -1: no control
    std::array<int, size> valueFormat{};

    // The effect group shows FX type fxType (0-12): the captions of 47-49
    // become that type's, the maximum of 47 becomes 255 for type 0 and 127
    // otherwise, that of 49 becomes 255. Any other fxType changes nothing.
    // Called on the message thread; safe against readers on other threads.
    void updateEffectCaptions (int fxType) noexcept;

    // The text of a value in a format; reads none of the table.
    static juce::String formatParameterValue (ValueFormat code, int value);

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterTable)
};
