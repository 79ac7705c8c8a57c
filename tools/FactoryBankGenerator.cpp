// The factory banks: every program starts as the default program and is
// shaped by a recipe for one program category (value ranges for a handful of
// parameters), then varied within those ranges by a fixed pseudo-random
// sequence. Sequence and arpeggio recipes also write a step pattern.
#include "tools/FactoryBankGenerator.h"

#include "core/FactoryBankImage.h"
#include "core/ProgramImage.h"

#include <set>
#include <string>
#include <vector>

namespace FactoryBankGenerator
{
namespace
{
// Parameter ids used by the recipes.
enum Id
{
    // The enumerators are unscoped, so recipes can put them straight into the int id of a Range.
    // Each number goes unchanged to ProgramImage::storeValue, so a wrong id silently shapes
    // another parameter. The gaps are ids that no recipe names.
    osc1Octave = 0,
    osc2Octave = 1,
    osc1Pitch = 2,
    osc2Pitch = 3,
    osc1Shape = 6,
    osc2Shape = 7,
    osc1Glide = 8,
    osc2Glide = 9,
    oscSync = 12,
    glideOn = 20,
    osc1Level = 23,
    osc2Level = 24,
    subLevel = 25,
    noise = 26,
    cutoff = 27,
    resonance = 29,
    drive = 30,
    keyToFilter = 31,
    programVolume = 34,
    unisonOn = 35,
    unisonVoices = 36,
    unisonDetune = 37,
    vintage = 43,
    overdrive = 44,
    fxOn = 45,
    fxType = 46,
    fxMix = 47,
    fxTime = 48,
    fxFeedback = 49,
    reverbOn = 54,
    reverbMix = 56,
    reverbSize = 57,
    reverbPredelay = 58,
    reverbDecay = 59,
    reverbTone = 60,
    lfo1Frequency = 63,
    lfo2Frequency = 64,
    lfo1Amount = 65,
    lfo2Amount = 66,
    lfo1Shape = 67,
    lfo2Shape = 68,
    lfo1Destination = 71,
    lfo2Destination = 72,
    filterEnvAmount = 83,
    ampEnvAmount = 84,
    filterAttack = 89,
    ampAttack = 90,
    filterDecay = 92,
    ampDecay = 93,
    filterSustain = 95,
    ampSustain = 96,
    filterRelease = 98,
    ampRelease = 99,
    tempo = 173,
    fmOn = 177,
    envRepeat = 181,
    arpOn = 218,
    arpMode = 219,
    arpOctave = 220,
    arpRepeat = 221,
    clockDivide = 222
};

// Values of some parameters with named meanings.
enum Value
{
    // Octave settings count upwards from 0, and 0 is a legal choice below octaveLow: the recipe
    // for category 12 draws osc1Octave from 0 to octaveLow, which gives 0 or 1.
    octaveLow = 1,
    octaveMiddle = 2,
    octaveHigh = 3,
    // Pitch is stored with an offset, so that 700 means no shift. A detune is written as
    // pitchCentre + 3, stored as 703, and fifthAbove is 1400 - 700 = 700 cents, or seven
    // semitones, above the centre.
    pitchCentre = 700,
    fifthAbove = 1400, // pitch in cents around the centre
    shapeCentre = 127,
    amountCentre = 127,
    // Effect types are plain numbers that a Range can span. Category 24 draws from fxRingMod to
    // fxLoFi, 10 to 12, and so may also get fxRotary at 11. Renumbering these would change what
    // such a span covers.
    fxDelay = 1,
    fxTape = 3,
    fxChorus = 5,
    fxPhaser = 7,
    fxRingMod = 10,
    fxRotary = 11,
    fxLoFi = 12,
    // The destinations serve both LFOs: toCutoff, for example, is given to lfo1Destination in
    // category 16 and to lfo2Destination in categories 15 and 23.
    toOscFine = 5,
    toOscShape = 8,
    toCutoff = 15,
    toPanning = 18
};

// One parameter and the span its value is drawn from. Both ends can be drawn, and low must not
// exceed high, because Sequence::between divides by the size of the span.
struct Range
{
    // Equal ends, as in {reverbOn, 1, 1}, fix the value but still use up one draw. Replacing such
    // an entry by a direct write would therefore shift all later draws of that program.
    int id, low, high;
};

// Decides whether makeProgram calls writePattern and how that fills the steps: a sequence gets two
// tracks with random rests and ties, an arpeggio one track with neither. With none, the step data
// copied from the default program stays as it is.
enum class Pattern
{
    none,
    sequence,
    arpeggio
};

// The shape of one category: the ranges are drawn first, then the pattern if there is one, and
// last the name from the nouns.
struct Recipe
{
    // Has to equal the entry's position in the list plus one, since makeProgram looks a recipe up
    // by index (category - 1) and not by this number.
    int category;
    // Drawn in list order from the program's single random sequence. Inserting, removing or moving
    // an entry changes the values of those after it, and the pattern and name as well.
    std::vector<Range> settings;
    // Must not be empty, because inventName draws an index up to size - 1. The list also has to
    // leave enough short, unused combinations with the adjectives for every program of the
    // category that needs an invented name.
    std::vector<const char*> nouns;
    // Entries that leave out the last initialiser get no pattern; only categories 21 and 25 give
    // one.
    Pattern pattern = Pattern::none;
};

// One recipe per category 1-25; category 0 ("not assigned") is used for the
// plain variations of bank 0's program 12 only.
const std::vector<Recipe>& recipes()
{
    // Built once, on the first call, and then shared by reference by every makeProgram call. Keep
    // the entries in category order without gaps: category 1 is at index 0 and category 25 at
    // index 24.
    static const std::vector<Recipe> all = {
        {1,
         {{ampAttack, 0, 2},
          {ampDecay, 55, 80},
          {ampSustain, 30, 70},
          {ampRelease, 18, 34},
          {cutoff, 480, 760},
          {filterEnvAmount, 160, 200},
          {filterDecay, 35, 60},
          {filterSustain, 10, 40},
          {osc1Shape, 100, 160},
          {osc2Level, 40, 90},
          {reverbOn, 1, 1},
          {reverbMix, 25, 50}},
         {"Keys", "Piano", "Tines", "Clav", "Chords", "Stabs", "Ivories"}},
        {2,
         {{ampAttack, 60, 95},
          {ampRelease, 70, 105},
          {ampSustain, 110, 127},
          {cutoff, 380, 680},
          {filterAttack, 50, 90},
          {unisonOn, 1, 1},
          {unisonVoices, 1, 3},
          {unisonDetune, 2, 4},
          {osc2Level, 70, 110},
          {osc2Pitch, pitchCentre + 2, pitchCentre + 8},
          {reverbOn, 1, 1},
          {reverbMix, 50, 80},
          {reverbSize, 170, 230},
          {reverbDecay, 160, 230},
          {fxOn, 1, 1},
          {fxType, fxChorus, fxChorus},
          {fxMix, 40, 70}},
         {"Pad", "Haze", "Veil", "Drift", "Clouds", "Horizon", "Dawn", "Mist"}},
        {3,
         {{ampAttack, 0, 1},
          {ampSustain, 127, 127},
          {ampRelease, 4, 10},
          {osc1Shape, 200, 255},
          {osc2Octave, octaveHigh, octaveHigh},
          {osc2Level, 60, 100},
          {subLevel, 40, 80},
          {cutoff, 820, 1000},
          {filterEnvAmount, amountCentre, amountCentre},
          {fxOn, 1, 1},
          {fxType, fxRotary, fxRotary},
          {fxMix, 60, 100}},
         {"Organ", "Drawbars", "Chapel", "Combo", "Reeds", "Manual"}},
        {4,
         {{ampAttack, 35, 60},
          {ampRelease, 45, 70},
          {ampSustain, 110, 127},
          {cutoff, 560, 800},
          {unisonOn, 1, 1},
          {unisonVoices, 2, 4},
          {unisonDetune, 3, 5},
          {osc1Shape, 0, 20},
          {osc2Shape, 0, 20},
          {osc2Pitch, pitchCentre + 3, pitchCentre + 6},
          {reverbOn, 1, 1},
          {reverbMix, 40, 65},
          {reverbSize, 150, 210}},
         {"Strings", "Ensemble", "Bows", "Section", "Violas", "Quartet"}},
        {5,
         {{glideOn, 1, 1},
          {osc1Glide, 25, 50},
          {osc2Glide, 25, 50},
          {cutoff, 450, 650},
          {ampAttack, 3, 10},
          {ampRelease, 20, 40},
          {lfo1Destination, toOscFine, toOscFine},
          {lfo1Frequency, 120, 150},
          {lfo1Amount, 132, 140},
          {osc2Level, 0, 40},
          {fxOn, 1, 1},
          {fxType, fxDelay, fxDelay},
          {fxMix, 25, 45}},
         {"Whistle", "Flute", "Lead", "Song", "Melody", "Ocarina"}},
        {6,
         {{cutoff, 820, 1010},
          {resonance, 30, 80},
          {drive, 40, 80},
          {overdrive, 20, 60},
          {ampAttack, 0, 3},
          {osc1Shape, 0, 10},
          {osc2Shape, 0, 10},
          {osc2Pitch, pitchCentre + 4, pitchCentre + 9},
          {glideOn, 1, 1},
          {osc1Glide, 10, 25},
          {osc2Glide, 10, 25}},
         {"Saw Lead", "Blade", "Beam", "Spark", "Signal", "Laser Lead"}},
        {7,
         {{resonance, 170, 230},
          {cutoff, 380, 600},
          {filterEnvAmount, 190, 230},
          {filterDecay, 30, 55},
          {filterSustain, 20, 50},
          {ampAttack, 0, 3},
          {osc2Level, 30, 70}},
         {"Squelch", "Reso", "Wah", "Peak", "Howl"}},
        {8,
         {{oscSync, 1, 1},
          {osc2Pitch, pitchCentre + 250, pitchCentre + 600},
          {osc1Level, 0, 30},
          {osc2Level, 110, 127},
          {filterEnvAmount, 170, 210},
          {cutoff, 600, 900},
          {lfo2Destination, toOscFine, toOscFine},
          {lfo2Frequency, 20, 60},
          {lfo2Amount, 140, 170}},
         {"Sync", "Rip", "Tear", "Sync Sweep", "Hardsync"}},
        {9,
         {{osc1Octave, octaveLow, octaveLow},
          {osc2Octave, octaveLow, octaveLow},
          {cutoff, 240, 400},
          {subLevel, 60, 100},
          {ampSustain, 90, 120},
          {ampRelease, 10, 20},
          {ampAttack, 0, 2},
          {filterEnvAmount, 140, 165}},
         {"Bass", "Low End", "Round Bass", "Pillow", "Felt Bass"}},
        {10,
         {{osc1Octave, octaveLow, octaveLow},
          {osc2Octave, octaveLow, octaveLow},
          {cutoff, 420, 650},
          {resonance, 50, 100},
          {filterEnvAmount, 195, 230},
          {filterDecay, 25, 45},
          {filterSustain, 0, 20},
          {ampSustain, 80, 110},
          {ampRelease, 8, 16},
          {drive, 30, 60}},
         {"Pluck Bass", "Punch", "Bite", "Snap", "Thump"}},
        {11,
         {{osc1Octave, octaveLow, octaveLow},
          {osc2Level, 0, 0},
          {resonance, 180, 225},
          {cutoff, 200, 340},
          {filterEnvAmount, 205, 240},
          {filterDecay, 20, 40},
          {filterSustain, 0, 10},
          {glideOn, 1, 1},
          {osc1Glide, 15, 30},
          {tempo, 118, 132}},
         {"Acid", "Rubber", "Squelch Bass", "Wobble", "Bubble"}},
        {12,
         {{osc1Octave, 0, octaveLow},
          {osc2Level, 0, 0},
          {subLevel, 110, 127},
          {osc1Shape, shapeCentre, shapeCentre},
          {cutoff, 140, 300},
          {resonance, 0, 20},
          {ampSustain, 110, 127},
          {ampRelease, 8, 18}},
         {"Sub", "Floor", "Rumble", "Depth", "Bedrock"}},
        {13,
         {{filterAttack, 8, 20},
          {filterEnvAmount, 175, 205},
          {cutoff, 430, 600},
          {ampAttack, 4, 12},
          {ampRelease, 18, 30},
          {unisonOn, 1, 1},
          {unisonVoices, 0, 1},
          {unisonDetune, 1, 3},
          {osc1Shape, 0, 15},
          {osc2Shape, 0, 15}},
         {"Brass", "Horns", "Fanfare", "Trumpets", "Sax Stack"}},
        {14,
         {{ampAttack, 0, 1},
          {ampDecay, 30, 55},
          {ampSustain, 0, 10},
          {ampRelease, 28, 42},
          {cutoff, 500, 780},
          {filterEnvAmount, 165, 195},
          {filterDecay, 20, 40},
          {osc2Octave, octaveHigh, octaveHigh},
          {reverbOn, 1, 1},
          {reverbMix, 30, 55}},
         {"Harp", "Mallets", "Marimba", "Kalimba", "Koto", "Pluck", "Dulcimer"}},
        {15,
         {{ampAttack, 70, 110},
          {ampRelease, 80, 120},
          {lfo2Destination, toCutoff, toCutoff},
          {lfo2Frequency, 10, 40},
          {lfo2Amount, 160, 200},
          {lfo1Destination, toOscShape, toOscShape},
          {lfo1Frequency, 20, 60},
          {cutoff, 300, 550},
          {reverbOn, 1, 1},
          {reverbMix, 55, 90},
          {reverbDecay, 200, 250},
          {fxOn, 1, 1},
          {fxType, fxPhaser, fxPhaser}},
         {"Evolver", "Bloom", "Tides", "Morph", "Flux", "Aurora"}},
        {16,
         {{lfo1Destination, toCutoff, toCutoff},
          {lfo1Frequency, 150, 200},
          {lfo1Amount, 170, 210},
          {lfo1Shape, 3, 3},
          {cutoff, 350, 600},
          {resonance, 60, 120},
          {tempo, 100, 128},
          {fxOn, 1, 1},
          {fxType, fxDelay, fxDelay},
          {fxMix, 30, 50}},
         {"Pulse", "Motion", "Gate", "Throb", "Stepper", "Chopper"}},
        {17,
         {{osc1Shape, 60, 200},
          {osc2Shape, 60, 200},
          {osc2Pitch, pitchCentre + 3, pitchCentre + 7},
          {cutoff, 520, 820},
          {resonance, 20, 60},
          {ampAttack, 0, 10},
          {ampRelease, 20, 45},
          {filterEnvAmount, 150, 185}},
         {"Synth", "Poly", "Stack", "Unison", "Chord Synth"}},
        {18,
         {{cutoff, 480, 620},
          {resonance, 100, 150},
          {ampAttack, 20, 40},
          {ampRelease, 40, 60},
          {lfo1Destination, toOscFine, toOscFine},
          {lfo1Frequency, 120, 140},
          {lfo1Amount, 130, 136},
          {noise, 10, 30},
          {reverbOn, 1, 1},
          {reverbMix, 45, 70}},
         {"Voices", "Choir", "Vowels", "Breath", "Hum"}},
        {19,
         {{fmOn, 1, 1},
          {osc2Pitch, pitchCentre + 350, pitchCentre + 600},
          {osc2Octave, octaveHigh, octaveHigh},
          {ampAttack, 0, 0},
          {ampDecay, 80, 105},
          {ampSustain, 0, 15},
          {ampRelease, 70, 95},
          {cutoff, 750, 1000},
          {reverbOn, 1, 1},
          {reverbMix, 45, 75},
          {reverbSize, 180, 240}},
         {"Bells", "Chimes", "Glock", "Bowl", "Carillon"}},
        {20,
         {{osc2Octave, octaveHigh, octaveHigh},
          {osc2Pitch, fifthAbove - 4, fifthAbove},
          {osc1Shape, 127, 255},
          {osc2Shape, 127, 255},
          {cutoff, 600, 900},
          {lfo1Destination, toOscShape, toOscShape},
          {lfo1Frequency, 40, 90}},
         {"Harmonics", "Partials", "Overtones", "Fifths", "Prism"}},
        {21,
         {{tempo, 96, 132},
          {ampDecay, 30, 50},
          {ampSustain, 20, 60},
          {cutoff, 420, 700},
          {filterEnvAmount, 170, 200},
          {fxOn, 1, 1},
          {fxType, fxTape, fxTape},
          {fxMix, 30, 50}},
         {"Sequence", "Loop", "Pattern", "Run", "Groove", "Cycle"},
         Pattern::sequence},
        {22,
         {{ampAttack, 0, 0},
          {ampDecay, 10, 22},
          {ampSustain, 0, 0},
          {ampRelease, 8, 16},
          {noise, 60, 110},
          {filterEnvAmount, 200, 240},
          {filterDecay, 8, 18},
          {filterSustain, 0, 0},
          {osc1Octave, octaveLow, octaveMiddle}},
         {"Drum", "Tom", "Hit", "Clap", "Perc", "Knock"}},
        {23,
         {{noise, 110, 127},
          {osc1Level, 0, 30},
          {osc2Level, 0, 20},
          {cutoff, 300, 700},
          {resonance, 80, 160},
          {lfo2Destination, toCutoff, toCutoff},
          {lfo2Frequency, 15, 45},
          {lfo2Amount, 170, 210},
          {ampAttack, 30, 70},
          {ampRelease, 50, 90}},
         {"Noise", "Wind", "Surf", "Static", "Hiss", "Rain"}},
        {24,
         {{lfo1Destination, toOscFine, toOscFine},
          {lfo1Frequency, 160, 230},
          {lfo1Amount, 200, 250},
          {envRepeat, 1, 3},
          {fxOn, 1, 1},
          {fxType, fxRingMod, fxLoFi},
          {fxMix, 50, 90},
          {resonance, 100, 180},
          {lfo2Destination, toPanning, toPanning},
          {lfo2Amount, 180, 230}},
         {"Laser", "Siren", "Orbit", "Alarm", "Sonar", "Beacon", "Probe"}},
        {25,
         {{arpOn, 1, 1},
          {arpMode, 0, 3},
          {arpOctave, 0, 2},
          {arpRepeat, 0, 1},
          {clockDivide, 2, 5},
          {tempo, 108, 140},
          {ampDecay, 25, 45},
          {ampSustain, 10, 40},
          {ampRelease, 15, 30},
          {fxOn, 1, 1},
          {fxType, fxDelay, fxDelay},
          {fxMix, 35, 55}},
         {"Arp", "Arpeggio", "Cascade", "Ladder", "Spiral", "Ripple"},
         Pattern::arpeggio},
    };
    return all;
}

// Both the order and the number of words feed into the generated names, as the index is a draw
// modulo the size of this array. Adding or moving a word renames programs throughout the banks.
const char* const adjectives[] = {
    "Amber", "Glass",  "Velvet", "Copper", "Silver", "Hollow", "Northern", "Quiet",  "Bright", "Dusty",
    "Cold",  "Warm",   "Round",  "Deep",   "Crisp",  "Lunar",  "Solar",    "Rusty",  "Paper",  "Marble",
    "Cedar", "Harbor", "Meadow", "Polar",  "Early",  "Late",   "Gentle",   "Heavy",  "Tidal",  "Ember",
    "Coral", "Slate",  "Misty",  "Open",   "Narrow", "Little", "Golden",   "Wooden", "Soft",   "Wild",
    "Clear", "Faded",  "Upper",  "Lower",  "Twin",   "Steel",  "Linen",    "Sunny",  "Stormy", "Hazy",
};

// A small, fixed pseudo-random sequence (xorshift), independent of any library.
class Sequence
{
public:
    // Xorshift maps a state of 0 to 0 for ever, so a zero seed is replaced by 1.
    explicit Sequence (juce::uint32 seed) : state (seed != 0 ? seed : 1u) {}

    // Advances the state and returns it whole. The three steps never turn a nonzero state into
    // zero, so the guard in the constructor is enough.
    juce::uint32 next() noexcept
    {
        // The shift distances and their order define the sequence, and the unsigned 32-bit state
        // drops what is shifted out at the top. From state 1 this step gives 8193, the next leaves
        // it alone, and the last makes it 270369.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uses exactly one draw whatever the span, even when low equals high. Needs low <= high: with
    // high = low - 1 the divisor would be zero.
    int between (int low, int high) noexcept // inclusive
    {
        // The remainder picks the offset from low. For between (0, 5) a draw of 270369 gives
        // 270369 % 6 = 3. The + 1 is what makes high reachable.
        return low + (int)(next() % (juce::uint32) (high - low + 1));
    }

private:
    juce::uint32 state;
};

// Names that the banks must hold at these places.
struct FixedName
{
    // Both count from 0, like the loops in generate.
    int bank, program;
    const char* name;
    // Takes the place of the category that the slot's position would give, so it also chooses the
    // recipe. 0 asks for the plain variation, which has no recipe.
    int category;
};

// A slot listed here takes its name as written and makes no name draws; its values are still drawn
// like those of other programs. All names are reserved in generate before the first program is
// made, so an invented name cannot repeat one.
const FixedName fixedNames[] = {
    {0, 0, "80s Cali Dreamin", 2},
    {0, 1, "Orchetype", 4},
    {0, 2, "Phosphor Sync", 8},
    {0, 3, "Fat EP", 1},
    {0, 4, "Fly By Bass", 10},
    {0, 5, "Analog FM", 19},
    {0, 6, "3am", 15},
    {0, 7, "Sparkledust", 25},
    {0, 8, "Lo Specchio", 2},
    {0, 9, "Brush Swing", 21},
    {0, 10, "Freeway Drivin'", 6},
    {0, 11, "Everything Bagel", 17},
    {0, 12, "Basic Variation", 0},
    {0, 13, "Matrix Brass", 13},
    {0, 14, "Gnarly Tenths", 20},
    {0, 15, "Rest Area 51", 24},
    {2, 13, "Buttered Bread", 9},
    {7, 15, "Edge Of Space", 15},
};

// The one program that carries a value past the sequence: byte 953 = 255.
constexpr int markedBank = 2, markedProgram = 13;
// Placed relative to the end of the sequence data, so that it follows the layout in ProgramImage.
// makeProgram writes it directly, not through set, because it belongs to no parameter id used
// here.
constexpr int markedByte = ProgramImage::lastSequenceByte + 1;
constexpr juce::uint8 markedValue = 255;

// Counts category 0 as well, so numCategories - 1 = 25 has to match the number of recipes. A new
// category needs both its recipe and a higher number here.
constexpr int numCategories = 26;
constexpr int maxVelocity = 127;
// One bit per step, set for a rest: a full byte silences eight steps.
constexpr juce::uint8 allRests = 0xff;

// Returns a pointer into the static table, valid for the whole run, or nullptr where the slot has
// no fixed entry. makeProgram uses that null to choose both the category and the source of the
// name.
const FixedName* findFixed (int bank, int program)
{
    for (const auto& f : fixedNames)
        if (f.bank == bank && f.program == program)
            return &f;
    return nullptr;
}

// Leaves the encoding to ProgramImage, since values such as a pitch of 1400 or a cutoff of 1010 do
// not fit in one byte. Parameter writes go through here; name, category and step data are written
// as raw bytes.
void set (juce::uint8* image, int id, int value)
{
    ProgramImage::storeValue (image, id, value);
}

// A step pattern on track 0 (and a bass line on track 1 for sequences):
// notes from a pentatonic scale, velocities below 128, steps past the length
// resting.
void writePattern (juce::uint8* image, Pattern pattern, Sequence& random)
{
    using namespace ProgramImage;
    // Semitones above the root: the five notes 0, 3, 5, 7, 10, then the first three again an
    // octave higher.
    static constexpr int scale[] = {0, 3, 5, 7, 10, 12, 15, 17};
    // 16 is listed twice, so it comes up for two of the six indices. No length may exceed
    // numSteps, because the fill loop below writes that many steps into each track.
    static constexpr int lengths[] = {8, 12, 16, 16, 24, 32};
    // Rest and tie flags are packed eight steps to a byte.
    constexpr int bytesPerTrack = numSteps / 8;
    constexpr int stepBytesPerTrack = 2 * numSteps; // notes, then velocities
    // With these roots, the bass offset and the scale, notes run from 48 - 12 + 0 = 36 to 60 + 0 +
    // 17 = 77, well within a byte and the MIDI range.
    constexpr int minRoot = 48, maxRoot = 60;
    constexpr int bassOffset = -12;
    constexpr int minVelocity = 64;

    // The length, and then the root, are drawn once and shared by both tracks of a sequence, so
    // the bass line stays in step and in key with track 0.
    const auto length = lengths[random.between (0, (int)std::size (lengths) - 1)];
    const auto root = random.between (minRoot, maxRoot);
    const auto tracks = pattern == Pattern::sequence ? 2 : 1;

    image[sequenceLengthOffset] = (juce::uint8)length;
    // Clears every track, not just those filled below, so that nothing of the default program's
    // pattern is left. It also makes the steps past the length rest, as the second loop does not
    // touch them.
    for (int t = 0; t < numTracks; ++t)
    {
        for (int b = 0; b < bytesPerTrack; ++b)
        {
            image[restFlagsOffset + bytesPerTrack * t + b] = allRests;
            image[tieFlagsOffset + bytesPerTrack * t + b] = 0;
        }
        for (int s = 0; s < numSteps; ++s)
        {
            // A track's block holds numSteps notes followed by numSteps velocities, hence the
            // extra numSteps in the velocity index.
            image[stepNotesOffset + stepBytesPerTrack * t + s] = 0;
            image[stepNotesOffset + stepBytesPerTrack * t + numSteps + s] = 0;
        }
    }

    for (int t = 0; t < tracks; ++t)
    {
        for (int s = 0; s < length; ++s)
        {
            // A rest has a chance of about one in six. For an arpeggio the && stops before the
            // draw, so no number is used up there.
            const bool rest = pattern == Pattern::sequence && random.between (0, 5) == 0;
            // Track 1 draws its own scale steps and is not a copy of track 0; it shares the root,
            // one octave down.
            const auto note = root + (t == 1 ? bassOffset : 0) + scale[random.between (0, (int)std::size (scale) - 1)];
            // Note and velocity are drawn and stored for a resting step too, so a rest does not
            // change how many draws the step takes.
            const auto velocity = random.between (minVelocity, maxVelocity);
            // Clears the step's bit, since the flags start out as all rests. Step 10 lies in byte
            // 1 at bit 2, so that byte is masked with 0xfb and its other steps keep their flags.
            if (!rest)
                image[restFlagsOffset + bytesPerTrack * t + s / 8] &= (juce::uint8) ~(1 << (s % 8));
            // The first step has no step before it in the pattern and is never tied; the test on s
            // also skips its draw. Later steps of a sequence are tied about once in eight, whether
            // or not they rest.
            if (pattern == Pattern::sequence && s > 0 && random.between (0, 7) == 0)
                image[tieFlagsOffset + bytesPerTrack * t + s / 8] |= (juce::uint8) (1 << (s % 8));
            image[stepNotesOffset + stepBytesPerTrack * t + s] = (juce::uint8)note;
            image[stepNotesOffset + stepBytesPerTrack * t + numSteps + s] = (juce::uint8)velocity;
        }
    }
}

// Draws adjective and noun pairs until one is both short enough and new, and records it in used
// before returning. It would not end if every pair of the recipe were taken or too long, so the
// word lists must stay well larger than the number of names needed.
juce::String inventName (const Recipe& recipe, Sequence& random, std::set<std::string>& used)
{
    for (;;)
    {
        // One draw after the other (the noun's first, as the committed banks
        // were made): the operands of + may be evaluated in either order,
        // and the names must not depend on the compiler.
        const auto noun = random.between (0, (int)recipe.nouns.size() - 1);
        // Drawn even if the noun will make the name too long, so each attempt uses exactly two
        // draws.
        const auto adjective = random.between (0, (int)std::size (adjectives) - 1);
        const juce::String name = juce::String (adjectives[adjective]) + " " + recipe.nouns[(size_t)noun];
        // The length is tested first, so a name that is too long is not entered in used. The
        // second part of the pair from insert is false for a name already there, which sends the
        // loop round again.
        if (name.length() <= ProgramImage::nameWrittenLength && used.insert (name.toStdString()).second)
            return name;
    }
}

// Builds one program in place; image must have room for ProgramImage::size bytes. The order of the
// steps fixes the order of the draws: recipe values, pattern, volume and key tracking, then the
// name. Moving a step changes the generated bytes even if the step itself stays the same.
void makeProgram (juce::uint8* image, int bank, int program, std::set<std::string>& used)
{
    constexpr juce::uint32 seedBase = 0x5eed1234;
    // Being odd, the stride gives different slots different seeds, even where the product wraps
    // around in 32 bits.
    constexpr juce::uint32 seedStride = 2654435761u;
    // Each program has its own sequence, seeded by its slot alone. Changing the draws of one
    // recipe leaves the parameter values of other categories' programs as they were; their names
    // can still change, through the shared set of used names.
    Sequence random (seedBase + seedStride * (juce::uint32) (bank * FactoryBankImage::slotsPerBank + program + 1));

    // Has to come first: whatever the recipe does not set keeps the default's value, and the copy
    // would overwrite anything written earlier.
    std::copy_n (ProgramImage::defaultProgram(), ProgramImage::size, image);

    const auto* fixed = findFixed (bank, program);
    const auto& all = recipes();
    const auto index = bank * FactoryBankImage::slotsPerBank + program;
    // Without a fixed entry the categories take turns by slot number: index 0 gives 1, index 24
    // gives 25 and index 25 starts again at 1. Category 0 cannot arise this way.
    const int category = fixed != nullptr ? fixed->category : 1 + index % (numCategories - 1);

    if (category > 0)
    {
        const auto& recipe = all[(size_t)category - 1];
        for (const auto& r : recipe.settings)
            set (image, r.id, random.between (r.low, r.high));
        // Runs after the settings and continues the same random sequence.
        if (recipe.pattern != Pattern::none)
            writePattern (image, recipe.pattern, random);
    }
    else
    {
        // A plain variation of the default: a little detune and a darker filter.
        set (image, osc2Pitch, pitchCentre + random.between (2, 6));
        // Drawn after the detune, in a statement of its own, so the order of the two draws is
        // fixed.
        set (image, cutoff, random.between (640, 800));
        set (image, reverbOn, 1);
    }

    // Every program gets its own small touches within safe ranges.
    set (image, programVolume, random.between (104, 120));
    // This and the volume are written after the recipe, so a recipe that set either would be
    // overruled. No recipe does at present.
    set (image, keyToFilter, random.between (0, 64));

    // The index category - 1 would be out of range for category 0. That case does not reach
    // inventName, as only a fixed entry can have category 0 and its name is taken instead.
    const auto name =
        fixed != nullptr ? juce::String (fixed->name) : inventName (all[(size_t)category - 1], random, used);
    const auto codes = ProgramImage::encodeName (name);
    std::copy (codes.begin(), codes.end(), image + ProgramImage::nameOffset);
    image[ProgramImage::categoryOffset] = (juce::uint8)category;

    // Done last, so that neither the copy of the default nor the pattern, name or category can
    // overwrite it.
    if (bank == markedBank && program == markedProgram)
        image[markedByte] = markedValue;
}
} // namespace

// Lays out the whole image: markers at both ends, and the programs at the offsets that
// FactoryBankImage gives. No clock, library random source or input takes part, so repeated calls
// return the same bytes.
juce::MemoryBlock generate()
{
    using namespace FactoryBankImage;
    // Zero-filled, so any byte that neither a marker nor a program covers has a fixed value and
    // the output can be compared byte for byte.
    juce::MemoryBlock block ((size_t)size, true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    std::copy_n (startMarker, markerLength, bytes);
    // The end marker takes the last markerLength bytes, counted back from the image's full size.
    std::copy_n (endMarker, markerLength, bytes + size - markerLength);

    // Shared by all banks, so an invented name is unique across the whole image and not just
    // within its bank.
    std::set<std::string> used;
    // Must run before the loops: otherwise an early slot could invent a name that a later one,
    // such as bank 7's program 15, has to hold.
    for (const auto& f : fixedNames)
        used.insert (f.name);

    // The order matters as well as the coverage. Names taken by earlier slots can make later ones
    // draw again, so visiting the slots in another order could change names.
    for (int bank = 0; bank < numBanks; ++bank)
        for (int program = 0; program < slotsPerBank; ++program)
            makeProgram (bytes + bankOffset (bank) + program * ProgramImage::size, bank, program, used);

    return block;
}
} // namespace FactoryBankGenerator
