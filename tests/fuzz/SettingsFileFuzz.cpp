// Fuzzes the settings file "VIRE5_plugst.dat" as the synth link loads it at
// start-up, and the readers that take their values from it then (timing
// offsets, window and keyboard sizes, zoom).
//
// The input is the file. Invariants besides no crash, hang or leak: loading
// never touches the file; a file too short to use gives exactly the defaults;
// one long enough is taken byte for byte (key velocity below 20 read as
// 100); a save writes back exactly what is held and loads again unchanged;
// every reader stays within its range whatever the bytes hold.
//
// Every input starts from a fresh link's settings and timing offsets (put
// back after each input); now and again the reset link is compared with one
// built afresh.
#include "FuzzSupport.h"
#include "core/MidiCntrState.h"
#include "core/SettingsFile.h"
#include "core/VirtualMidiBus.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace vorlix::fuzz;

namespace
{
constexpr int lowestLoadedKeyVelocity = 20;
constexpr juce::uint8 defaultKeyVelocity = 100;
constexpr int displaySizes[] = {0, 800, 1920, 4000};
constexpr int timingCodes = 9; // the seven offsets and a code past them

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    return Bytes (b, b + block.getSize());
}

// The link's state that the settings file feeds.
struct State
{
    Bytes settings;
    juce::Array<int> offsets;

    void take (MidiCntrState& link)
    {
        const auto store = link.lockStore();
        settings = bytesOf (store->settings.getBlock());
        offsets = link.timing().getTimingOffsets();
    }

    bool operator== (const State& o) const { return settings == o.settings && offsets == o.offsets; }
};

struct Harness
{
    Harness()
    {
        // Each input's file is the one written; the link's own writer, which
        // would write a change within a second, stays out of it.
        {
            const auto store = link.lockStore();
            store->settings.changed = nullptr;
        }
        known.take (link);
    }

    Bytes held()
    {
        const auto store = link.lockStore();
        return bytesOf (store->settings.getBlock());
    }

    void reset()
    {
        const auto store = link.lockStore();
        const auto& block = store->settings.getBlock();
        if (block.getSize() != known.settings.size() ||
            std::memcmp (block.getData(), known.settings.data(), known.settings.size()) != 0)
            store->settings.takeLoadedData (juce::MemoryBlock (known.settings.data(), known.settings.size()));
        // The known settings hold a set-up timing block: the offsets are
        // taken back from it and nothing else is touched.
        link.timing().loadTimingOffsets();
        link.takeNotices(); // each damaged file's copy is said by its own name
    }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    MidiCntrState link{PluginKind::instrument, bus.createBackend()};
    const Bytes defaults = bytesOf (SettingsBlock().getBlock());
    const std::string path = settingsFilePath().getFullPathName().toStdString();
    State known;
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// The reset link against one built afresh with no file of the plug-in's in
// HOME, as when the harness was built.
void checkAgainstFresh (Harness& h)
{
    withoutPluginFiles (
        [&]
        {
            MidiCntrState fresh{PluginKind::instrument, h.bus.createBackend()};
            State state, freshState;
            state.take (h.link);
            freshState.take (fresh);
            check (state == freshState, "the reset link's settings are a fresh link's");
        });
}

std::vector<Seed> makeSeeds()
{
    const auto block = SettingsBlock().getBlock();
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    const Bytes defaults (b, b + block.getSize());

    // Every field the readers look at set to something of its own.
    SettingsBlock used;
    used.setSettingsByte (SettingsBlock::midiChannel, 5);
    used.setSettingsByte (SettingsBlock::midiClockOn, 1);
    used.setSettingsInt (SettingsBlock::editorWidth, 1200);
    used.setSettingsInt (SettingsBlock::editorHeight, 650);
    used.setSettingsInt (SettingsBlock::zoomPermille, 750);
    used.setSettingsInt (SettingsBlock::pageHeight, 400);
    used.setSettingsInt (SettingsBlock::keyboardY, 700);
    used.setSettingsInt (SettingsBlock::keyboardHeight, 120);
    used.setSettingsInt (SettingsBlock::timingMarker, TimingOffsets::timingMarkerValue);
    for (int i = 0; i < 6; ++i)
        used.setSettingsInt (SettingsBlock::timingOffsets + 4 * i, 10 * i);
    used.setSettingsInt (SettingsBlock::latencyMode, 400); // read by nothing, kept as stored
    used.setSettingsInt (SettingsBlock::seventhTimingOffset, 70);
    used.setSettingsByte (SettingsBlock::keyVelocity, 19);
    const auto* u = static_cast<const juce::uint8*> (used.getBlock().getData());
    Bytes fields (u, u + used.getBlock().getSize());

    Bytes oneShort (defaults.begin(), defaults.end() - 1);
    Bytes longer (defaults);
    longer.resize (500, 0x5a);
    Bytes wild (fields);
    for (int i = SettingsBlock::timingOffsets; i < SettingsBlock::seventhTimingOffset + 4; ++i)
        wild[(size_t)i] = 0xff;

    return {{"defaults", defaults}, {"fields", fields},    {"one-short", oneShort},
            {"longer", longer},     {"wild-timing", wild}, {"empty", {}}};
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t size)
{
    auto& h = harness();
    auto& link = h.link;
    const auto* file = h.path.c_str();
    // The link's writer ends what the last input asked of it first.
    flushTheWriter (link);
    writeFile (file, input, size);

    check (link.syncSettingsFile (0), "a load of an existing file reports no failure");
    auto held = h.held();
    // A damaged file is kept aside, and the load asks the link's writer for
    // a sound one in its place: its thread writes that at once when its last
    // write of the file began a second ago or more, which may be before the
    // file is read here.
    const auto notices = link.takeNotices();
    const bool keptAside =
        std::any_of (notices.begin(), notices.end(),
                     [] (const juce::String& notice) { return notice.startsWith ("Settings file damaged"); });
    check (fileHolds (file, input, size) || (keptAside && fileHolds (file, held.data(), held.size())),
           "a load leaves the file as it is (a damaged one may be replaced by the writer's sound one)");
    if (size < (size_t)SettingsBlock::size)
    {
        check (held == h.defaults, "a file too short gives the defaults");
    }
    else
    {
        check (held.size() == size, "a long enough file is taken whole");
        const auto velocity = (int)(juce::int8)input[SettingsBlock::keyVelocity];
        for (size_t i = 0; i < size; ++i)
        {
            if (i != (size_t)SettingsBlock::keyVelocity)
                check (held[i] == input[i], "a long enough file is taken byte for byte");
        }
        check (held[SettingsBlock::keyVelocity] ==
                   (velocity < lowestLoadedKeyVelocity ? defaultKeyVelocity : input[SettingsBlock::keyVelocity]),
               "a key velocity below 20 loads as 100");
    }

    check (link.syncSettingsFile (1), "a save succeeds");
    // A save writes the fields this instance changed over the file as it
    // finds it (another instance may share it), and puts a sound file in
    // place of a damaged one: what it holds loads again.
    check (link.syncSettingsFile (0) && h.held() == held, "what was saved loads again unchanged");

    {
        const auto store = link.lockStore();
        const auto& s = store->settings;
        for (auto display : displaySizes)
        {
            const auto w = s.getWindowWidth (display);
            const auto hgt = s.getWindowHeight (display);
            check (w > SettingsBlock::minWindowWidth && w <= SettingsBlock::maxWindowWidth,
                   "the window width stays in range");
            check (hgt > SettingsBlock::minWindowHeight && hgt <= SettingsBlock::maxWindowHeight,
                   "the window height stays in range");
            check (s.getKeyboardTop (display) > hgt, "the keyboard strip starts below the window");
        }
        const auto zoom = s.getUiScale();
        check (zoom >= 0.1f && zoom <= 1.0f, "the zoom stays in range");
        const auto page = s.getPageHeight();
        check (page >= SettingsBlock::minStoredPageHeight && page <= SettingsBlock::defaultPageHeight,
               "the page height stays in range");
        const auto keyboard = s.getKeyboardHeight();
        check (keyboard >= SettingsBlock::keyboardHandleHeight && keyboard <= SettingsBlock::defaultKeyboardHeight,
               "the keyboard height stays in range");
    }

    link.timing().loadTimingOffsets();
    check (link.timing().getTimingOffsets().size() <= TimingOffsets::maxTimingOffsets, "at most seven timing offsets");
    for (int code = -1; code < timingCodes; ++code)
    {
        const auto offset = link.timing().timingOffsetForCode (code);
        check (offset >= 0 && offset <= TimingOffsets::maxTimingOffsetMs, "a timing offset stays in range");
    }

    // What the load asked of the link's writer (a damaged file's repair)
    // runs now, over the file the save just wrote: it finds nothing left to
    // write. After the reset it would write the reset state, a write the
    // next input only undoes.
    flushTheWriter (link);
    h.reset();
    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
