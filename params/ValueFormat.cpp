/*
 * Turns a parameter's integer value into the text shown for it. formatParameterValue() picks a
 * rule by format code: a fixed name list, a plain number, or a number shifted by an offset. Each
 * name list is a function-local static, built on the first call and only read afterwards; pick()
 * checks the range before it looks up a name, and numberText() does the same for its cache of
 * numbers. A value without a name gives unnamedValueText, or the empty text for voice modes and
 * LFO shapes. Nothing here changes a parameter, so calls may come in any order.
 */
#include "params/ValueFormat.h"

#include "params/ParameterTable.h"

namespace
{
// Hosts poll every value text many times a second: the named texts are built
// once and handed out as shared copies, which costs no allocation.
template <size_t N> std::array<juce::String, N> makeNames (const char* const (&texts)[N])
{
    // N comes from the length of the braced list, so adding a name also widens the range that
    // pick() accepts, with no second constant to keep in step. A name's place in the list is its
    // value: inserting one in the middle shifts the names of all values after it.
    std::array<juce::String, N> names;
    for (size_t i = 0; i < N; ++i)
        names[i] = texts[i];
    return names;
}

// The lower bound is tested before the cast, so a negative value gives the fallback instead of
// turning into a huge index. With three names, 2 gives the last one, while 3 and -1 give
// otherwise.
template <size_t N>
juce::String pick (const std::array<juce::String, N>& names, int value, const juce::String& otherwise)
{
    return value >= 0 && value < (int)N ? names[(size_t)value] : otherwise;
}

const juce::String& unnamed()
{
    static const juce::String text (unnamedValueText);
    return text;
}

const juce::String& emptyText()
{
    static const juce::String text;
    return text;
}

// Numbers of a byte's range, the offset ones included, make up nearly every
// text a host polls (the sequence alone is 721 parameters): they too are
// built once.
constexpr int firstCachedNumber = -128;
constexpr int lastCachedNumber = 255;

// -128 lands at index 0, 0 at index 128 and 255 at index 383, the last of the 384 entries.
// numberText() has to subtract the same first number to find them again.
std::array<juce::String, lastCachedNumber - firstCachedNumber + 1> makeNumberTexts()
{
    std::array<juce::String, lastCachedNumber - firstCachedNumber + 1> texts;
    for (int v = firstCachedNumber; v <= lastCachedNumber; ++v)
        texts[(size_t)(v - firstCachedNumber)] = juce::String (v);
    return texts;
}

// 64-bit, so that an offset taken from any int cannot overflow.
juce::String numberText (juce::int64 value)
{
    static const auto texts = makeNumberTexts();
    // Both ends are cached. A number outside them, such as 700, is formatted anew at each call.
    if (value >= firstCachedNumber && value <= lastCachedNumber)
        return texts[(size_t)(value - firstCachedNumber)];
    return juce::String (value);
}

constexpr int semitonesPerOctave = 12;
constexpr int pitchBendDownSteps = 2 * semitonesPerOctave + 1; // OFF to 2 octaves
constexpr int pitchBendUpSteps = semitonesPerOctave + 1;       // OFF to 1 octave
constexpr int numNotes = 128;

constexpr int arpRepeatMax = 3;
constexpr int unisonVoicesChord = 5;
constexpr int unisonVoicesLastNumber = 127;
constexpr int slewMax = 127;

constexpr int minus127Offset = 127;
constexpr int minus50Offset = 50;
constexpr int minus64Offset = 64;
constexpr int octaveOffset = 2;
constexpr int pitchOffset = 700;

std::array<juce::String, pitchBendDownSteps> makePitchBendNames()
{
    std::array<juce::String, pitchBendDownSteps> names;
    // The loop fills all 25 places first and the special names then replace three of them, so
    // those assignments must stay after it. 7 keeps "7 Semitones", while 12 becomes "1 Octave".
    for (int v = 0; v < pitchBendDownSteps; ++v)
        names[(size_t)v] = juce::String (v) + " Semitones";
    names[0] = "OFF";
    names[semitonesPerOctave] = "1 Octave";
    names[2 * semitonesPerOctave] = "2 Octaves";
    return names;
}

std::array<juce::String, numNotes> makeNoteNames()
{
    static const char* const pitchClasses[semitonesPerOctave] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                 "F#", "G",  "G#", "A",  "A#", "B"};
    std::array<juce::String, numNotes> names;
    // The remainder picks the pitch class and the quotient is the octave: 61 is 5 * 12 + 1, which
    // gives "C#5".
    for (int v = 0; v < numNotes; ++v)
        names[(size_t)v] = juce::String (pitchClasses[v % semitonesPerOctave]) + juce::String (v / semitonesPerOctave);
    return names;
}

// The value counts from zero: 0 gives "1 Octave", 2 gives "3 Octaves" and 3 is already unnamed.
juce::String arpOctaveName (int value)
{
    static const auto names = makeNames ({"1 Octave", "2 Octaves", "3 Octaves"});
    return pick (names, value, unnamed());
}

juce::String voiceModeName (int value)
{
    static const auto names = makeNames ({"1 Voice", "All Voices"});
    return pick (names, value, emptyText());
}

juce::String envelopeRepeatName (int value)
{
    // The trailing space of the last name is the synthesizer's own text.
    static const auto names = makeNames ({"OFF", "Env 1", "Env 2", "Env1 + Env2 "});
    return pick (names, value, unnamed());
}

// Every value has a text: 0 is "OFF" and anything else, a negative value too, is "ON". That is why
// the array is indexed without pick().
juce::String onOffName (int value)
{
    static const auto names = makeNames ({"OFF", "ON"});
    return names[value == 0 ? 0 : 1];
}

// Three ranges: 0 to 5 come from the list, 6 to 127 are shown as the bare number, and the rest are
// unnamed. 3 gives "4Voices", 5 gives "Chord" and 6 gives "6".
juce::String unisonVoicesName (int value)
{
    // 1-4 run the digit into "Voices" without a blank, as the synthesizer shows it.
    static const auto names = makeNames ({"1 Voice", "2Voices", "3Voices", "4Voices", "5Voices", "Chord"});
    if (value >= 0 && value <= unisonVoicesChord)
        return names[(size_t)value];
    return value > unisonVoicesChord && value <= unisonVoicesLastNumber ? numberText (value) : unnamed();
}
} // namespace

juce::String arpModeName (int value)
{
    static const auto names = makeNames ({"Up", "Down", "Up+Down", "Random", "Assign"});
    return pick (names, value, unnamed());
}

juce::String clockDivisionName (int value)
{
    static const auto names =
        makeNames ({"Half Note", "Quarter Note", "8th", "8 Triple", "16th", "16 Triplet", "32nd", "64th"});
    return pick (names, value, unnamed());
}

// 56 names for the values 0 to 55. Only the position counts, not the rows of the table: "Cutoff"
// is 15, and "Mod n Amt" is 38 + n, so "Mod 16 Amt" is 54.
juce::String modDestinationName (int value)
{
    static const auto names =
        makeNames ({"Off",         "Osc 1 Octave",  "Osc 2 Octave",  "Osc 1 Fine",   "Osc 2 Fine",   "Osc All Fine",
                    "Osc 1 Shape", "Osc 2 Shape",   "Osc All Shape", "Osc 1 Level",  "Osc 2 Level",  "Osc FM Lev",
                    "Osc Sub Lev", "Noise",         "Drive",         "Cutoff",       "Resonance",    "Overdrive",
                    "Panning",     "FX Mix",        "FX Time",       "FX Misc",      "Rev Mix",      "Rev Size",
                    "Rev PreDly",  "Rev Decay",     "Rev Tone",      "LFO 1 Freq",   "LFO 2 Freq",   "LFO 1 Amt",
                    "LFO 2 Amt",   "Env 1 Amt",     "Env 2 Amt",     "Env 1 Attack", "Env 2 Attack", "Env 1 Decay",
                    "Env 2 Decay", "Env 1 Release", "Env 2 Release", "Mod 1 Amt",    "Mod 2 Amt",    "Mod 3 Amt",
                    "Mod 4 Amt",   "Mod 5 Amt",     "Mod 6 Amt",     "Mod 7 Amt",    "Mod 8 Amt",    "Mod 9 Amt",
                    "Mod 10 Amt",  "Mod 11 Amt",    "Mod 12 Amt",    "Mod 13 Amt",   "Mod 14 Amt",   "Mod 15 Amt",
                    "Mod 16 Amt",  "Vintage Amt"});
    return pick (names, value, unnamed());
}

juce::String glideModeName (int value)
{
    static const auto names = makeNames ({"Fixed Rate", "Fixed Rate A", "Fixed Time", "Fixed Time A"});
    return pick (names, value, unnamed());
}

// Sixteen names for 0 to 15; "1 Step" is 8, with the multiples of a step before it and the
// fractions after it.
juce::String stepRateName (int value)
{
    static const auto names =
        makeNames ({"32 Steps", "16 Steps", "8 Steps", "6 Steps", "4 Steps", "3 Steps", "2 Steps", "1.5 Steps",
                    "1 Step", "2/3 Steps", "1/2 Step", "1/3 Step", "1/4 Step", "1/6 Step", "1/8 Step", "1/16 Step"});
    return pick (names, value, unnamed());
}

// 5 and above, like negative values, give the empty text, so a caller that looks for
// unnamedValueText does not find the end of this list.
juce::String lfoShapeName (int value)
{
    static const auto names = makeNames ({"Triangle", "Sawtooth", "Rev. Saw", "Square", "Random"});
    return pick (names, value, emptyText());
}

juce::String noteName (int value)
{
    static const auto names = makeNoteNames();
    return pick (names, value, unnamed());
}

juce::String pitchBendDownName (int value)
{
    static const auto names = makePitchBendNames();
    return pick (names, value, unnamed());
}

juce::String modSourceName (int value)
{
    static const auto names =
        makeNames ({"Off",          "Osc 2",       "Noise",      "LFO 1",    "LFO 2",  "Envel 1",    "Envel 2",
                    "Voice Spread", "Pitch Bend",  "Mod Wheel",  "Pressure", "Breath", "Foot Pedal", "Expression",
                    "Velocity",     "Note Number", "Filter Out", "Random",   "DC",     "Audio Out"});
    return pick (names, value, unnamed());
}

juce::String keyPriorityName (int value)
{
    static const auto names = makeNames ({"Low Note", "High Note", "Last Note"});
    return pick (names, value, unnamed());
}

juce::String pitchBendUpName (int value)
{
    return value >= 0 && value < pitchBendUpSteps ? pitchBendDownName (value) : unnamed();
}

juce::String fxTypeName (int value)
{
    static const auto names = makeNames ({"OFF", "DELAY", "BBD DELAY", "TAPE 1", "TAPE 2", "CHORUS", "FLANGER",
                                          "PHASER", "HP FILTER", "DISTORTION", "RING MOD", "ROTAR SPKR", "LO-FI"});
    return pick (names, value, unnamed());
}

juce::String sequencerNoteName (int value)
{
    return noteName (value);
}

// No format code leads here; callers ask for a category name directly.
juce::String categoryName (int value)
{
    static const auto names = makeNames (
        {"- Not Assigned -", "Keys",       "Pads",      "Organs",      "Strings",    "Soft Lead", "Bright Lead",
         "Res Lead",         "Sync",       "Soft Bass", "Bright Bass", "Res Bass",   "Sub Bass",  "Brass",
         "Instruments",      "Evolution",  "Motion",    "Synth",       "Vox",        "Bells",     "Harmonics",
         "Sequence",         "Percussion", "Noise",     "Sound FX",    "Arpeggiator"});
    return pick (names, value, unnamed());
}

juce::String ParameterTable::formatParameterValue (ValueFormat code, int value)
{
    using namespace ValueFormatCode;
    switch (code)
    {
    case number:
        return numberText (value);
    case arpMode:
        return arpModeName (value);
    case arpOctave:
        return arpOctaveName (value);
    case arpRepeat:
        // Numbers 0 to 3 only: numberText() accepts any value, so the range has to be checked
        // before it.
        return value >= 0 && value <= arpRepeatMax ? numberText (value) : unnamed();
    case clockDivision:
        return clockDivisionName (value);
    case tempo:
        return numberText (value) + " bpm";
    case modDestination:
        return modDestinationName (value);
    case glideMode:
        return glideModeName (value);
    case stepRate:
        return stepRateName (value);
    case lfoShape:
        return lfoShapeName (value);
    case onOff:
        return onOffName (value);
    case note:
        return noteName (value);
    case pitchBendDown:
        return pitchBendDownName (value);
    case modSource:
        return modSourceName (value);
    case keyPriority:
        return keyPriorityName (value);
    case voiceMode:
        return voiceModeName (value);
    case minus127:
        // The cast must come before the subtraction: the lowest int minus 127 would overflow as an
        // int. 0 gives "-127", 127 gives "0" and 254 gives "127".
        return numberText ((juce::int64)value - minus127Offset);
    case minus50:
        return numberText ((juce::int64)value - minus50Offset);
    case minus64:
        return numberText ((juce::int64)value - minus64Offset);
    case pitchBendUp:
        return pitchBendUpName (value);
    case unisonVoices:
        return unisonVoicesName (value);
    case octave:
        return numberText ((juce::int64)value - octaveOffset);
    case pitch:
        // 700 gives "0" and 0 gives "-700", which lies outside the number cache.
        return numberText ((juce::int64)value - pitchOffset);
    case fxType:
        return fxTypeName (value);
    case slew:
        return value >= 0 && value <= slewMax ? numberText (value) : unnamed();
    case envelopeRepeat:
        return envelopeRepeatName (value);
    default:
        return unnamed();
    }
}
