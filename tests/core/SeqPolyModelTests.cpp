// The sequencer model: how it reads the sequence bytes of the edit buffer,
// what each edit writes and announces, its view state, and the road of an
// edit through the processor to the synthesizer simulator and the host.
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"
#include "core/Bank_Program.h"
#include "core/ProgramStore.h"
#include "core/SeqPolyModel.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace seq_poly_model_tests
{
namespace
{
using vorlix::test::linkTimeoutMs;
using vorlix::test::ManualClock;
using vorlix::test::pumpMessages;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;
using Pairs = std::vector<std::pair<int, int>>;
using Changes = std::map<int, int>; // byte offset -> new value

// This byte holds the number of steps, so the last step's index is one less.
constexpr int lengthByte = 231;
constexpr int unisonByte = 35;

// A track takes 128 bytes: 64 notes, then 64 velocities. Track 1, step 10 is therefore at 313 +
// 128 + 10 = 451, and its velocity 64 bytes further on at 515. Nothing here checks the range,
// which the tests use to name bytes beyond a track.
int noteByte (int track, int step)
{
    return 313 + 128 * track + step;
}
int velocityByte (int track, int step)
{
    return 377 + 128 * track + step;
}
// Ties take one bit per step, so 64 steps fill 8 bytes per track. Step 9 of track 0 is bit 1 of
// byte 274. Callers work out the bit, step % 8, themselves.
int tieByte (int track, int step)
{
    return 273 + 8 * track + step / 8;
}

// The bytes of after that differ from before, with their new values.
template <typename Image> Changes changedBytes (const Image& before, const Image& after)
{
    Changes changes;
    for (int i = 0; i < (int)std::min (before.size(), after.size()); ++i)
        if (before[i] != after[i])
            changes[i] = after[i];
    return changes;
}

// A program whose sequence is empty but for its length.
ByteArray imageWithEmptySequence (int length)
{
    auto image = ProgramImage::defaultProgramBytes();
    for (int id = lengthByte; id <= ProgramImage::lastSequenceByte; ++id)
        image.set (id, 0);
    // The length byte lies inside the range just cleared, so it has to be set after the loop.
    image.set (lengthByte, (juce::uint8)length);
    return image;
}

//==============================================================================
// A model on an edit buffer of its own that records what it announces.
struct ModelOnImage : SeqPolyChange_Listener
{
    // The host program list must be in the store before a test reads or writes, because set and
    // image go through it without a check.
    ModelOnImage()
    {
        store.lock()->hostPrograms = std::make_unique<Bank_Program> ("Program Bank", 1);
        model.attach (store);
        model.addChangeListener (this);
    }

    void sequencerValueChanged (int id, int value, bool reportToHost, bool announce) override
    {
        // Whatever the model announces is meant for the host and must not be announced again.
        // These checks run for each announcement in the tests that use this listener.
        EXPECT_TRUE (reportToHost);
        EXPECT_FALSE (announce);
        announced.emplace_back (id, value);
    }

    // Writes behind the model's back, so nothing is recorded in announced. The lock is held to the
    // end of the statement.
    void set (int id, int value) { store.lock()->hostPrograms->workImage[(size_t)id] = (juce::uint8)value; }
    // Returns a copy, so a picture taken before an edit does not change with it.
    auto image() { return store.lock()->hostPrograms->workImage; }

    // Declared before the model, the store is also destroyed after it, and the attached model
    // never outlives its data.
    Guarded<ProgramStore> store;
    SeqPolyModel model;
    Pairs announced;
};

TEST (SeqPolyModel, ReadsStepsFromTheSequenceBytes)
{
    ModelOnImage m;
    auto& model = m.model;
    m.set (lengthByte, 16);
    m.set (noteByte (1, 10), 0x80 | 60); // bit 7 is not part of the note
    m.set (velocityByte (1, 10), 0x80 | 100);
    m.set (velocityByte (2, 40), 90);
    m.set (velocityByte (0, 3), 0x80); // a deleted note
    m.set (velocityByte (0, 20), 50);  // past the last step
    m.set (tieByte (0, 0), 0b10110);   // ties at steps 1, 2 and 4
    // Ties are read over all 64 steps even though the sequence has 16. The length matters for
    // stepHasNote, not for the tie functions.
    m.set (tieByte (0, 63), 0x80);     // and at 63
    m.set (noteByte (4, 63), 127);
    // Bytes next to the sequence's edges, which no track or step reaches.
    m.set (velocityByte (0, 0), 77);                  // what step 64 of track 0 would read
    // This is the byte a run from step 63 of track 0 would reach if it went on to step 64. It is
    // set so that such an overrun would return 1 and not the expected 0.
    m.set (tieByte (1, 0), 0x01);                     // its tie byte
    m.set (ProgramImage::lastSequenceByte + 1, 0xff); // track 5, step 0
    m.set (unisonByte, 1);

    struct Read
    {
        const char* what;
        std::function<int()> read;
        int expected;
    };
    // A run counts the tied steps directly behind the given one. From step 0 it finds 1 and 2 and
    // stops at the gap at 3, giving 2. From step 3 it finds 4 and gives 1.
    const Read reads[] = {
        {"16 steps", [&] { return model.lastStep(); }, 15},
        {"note without bit 7", [&] { return model.stepNote (1, 10); }, 60},
        {"velocity without bit 7", [&] { return model.stepVelocity (1, 10); }, 100},
        {"holds a note", [&] { return (int)model.stepHasNote (1, 10); }, 1},
        {"velocity of step 40, TRACK 3", [&] { return model.stepVelocity (2, 40); }, 90},
        {"step 40 past 16 steps", [&] { return (int)model.stepHasNote (2, 40); }, 0},
        {"deleted", [&] { return (int)model.stepHasNote (0, 3); }, 0},
        {"deleted: velocity 0", [&] { return model.stepVelocity (0, 3); }, 0},
        {"past the last step", [&] { return (int)model.stepHasNote (0, 20); }, 0},
        {"TRACK 5, last step", [&] { return model.stepNote (4, 63); }, 127},
        {"tie at 1", [&] { return model.isTieSet (0, 1); }, 1},
        {"tie at 2", [&] { return (int)model.stepIsTied (0, 2); }, 1},
        {"none at 3", [&] { return model.isTieSet (0, 3); }, 0},
        {"run of step 0", [&] { return model.tieRunLength (0, 0); }, 2},
        {"run of step 3", [&] { return model.tieRunLength (0, 3); }, 1},
        {"run of step 62", [&] { return model.tieRunLength (0, 62); }, 1},
        {"run of step 63", [&] { return model.tieRunLength (0, 63); }, 0},
        {"unison", [&] { return (int)model.isUnisonOn(); }, 1},
    };
    for (const auto& r : reads)
        EXPECT_EQ (r.read(), r.expected) << r.what;

    // No track 5 (TRACK 6), no step 64, nothing negative: empty steps.
    for (const auto& [track, step] : {std::pair{5, 0}, {0, 64}, {-1, 10}, {1, -1}})
    {
        SCOPED_TRACE (juce::String (track) + "/" + juce::String (step));
        EXPECT_EQ (model.stepNote (track, step), 0);
        EXPECT_EQ (model.stepVelocity (track, step), 0);
        EXPECT_FALSE (model.stepHasNote (track, step));
        EXPECT_EQ (model.isTieSet (track, step), 0);
        EXPECT_EQ (model.tieRunLength (track, step), 0);
    }

    // A length byte of 0: no step is inside the sequence.
    m.set (lengthByte, 0);
    EXPECT_EQ (model.lastStep(), -1);
    // The step's velocity is still 100 in the image; the length alone makes it count as empty.
    EXPECT_FALSE (model.stepHasNote (1, 10));
    m.set (unisonByte, 0);
    EXPECT_FALSE (model.isUnisonOn());

    // Without its edit buffer the model reads an empty sequence.
    SeqPolyModel detached;
    EXPECT_EQ (detached.lastStep(), -1);
    EXPECT_EQ (detached.stepNote (1, 10), 0);
    EXPECT_EQ (detached.tieRunLength (0, 0), 0);
    // Nor from a store whose host program list is gone (the link's close).
    Guarded<ProgramStore> emptied;
    // Here the model has a store, but the store has no program list, which is a different case
    // from having no store at all.
    detached.attach (emptied);
    EXPECT_EQ (detached.stepVelocity (2, 40), 0);
}

TEST (SeqPolyModel, EditsWriteTheirBytesAndAnnounceWhatTheyChanged)
{
    ModelOnImage m;
    auto& model = m.model;
    m.set (lengthByte, 8);
    m.set (noteByte (1, 10), 60);
    m.set (velocityByte (1, 10), 100);
    m.set (tieByte (0, 8), 0x01); // step 8 of TRACK 1 tied

    struct Edit
    {
        // The rows run in order on one model, and each starts from the bytes the rows before it
        // left. Moving or removing one can change what later rows expect.
        const char* what;
        std::function<void()> edit;
        Changes bytes;
        Pairs announced;
    };
    // Makes one edit function that tries six setters with valid values, so the track or step is
    // the sole ground for refusal. Track and step are captured by value because they are gone by
    // the time the function runs.
    const auto nothing = [&] (int track, int step)
    {
        return [&model, track, step]
        {
            model.setStepNote (track, step, 60);
            model.changeStepNote (track, step, 61);
            model.setStepVelocity (track, step, 90);
            model.clearStepVelocity (track, step);
            model.storeStepVelocity (track, step, 70);
            model.setTie (track, step, 1);
        };
    };
    // setStepNote announces the note and the velocity 228, which is 0x80 + 100, without writing
    // them; storing is left to the listener. storeStepVelocity is its opposite: it writes and
    // stays silent. An edit that leaves the byte as it was is still announced, as the second "16
    // steps" row shows. The tie rows build up byte 274: bits 0 and 1 give 0x03, clearing step 8
    // gives 0x02, and step 15 adds bit 7 for 0x82.
    const Edit edits[] = {
        {"16 steps", [&] { model.setLastStep (15); }, {{231, 16}}, {{231, 16}}},
        {"no 65th step", [&] { model.setLastStep (64); }, {}, {}},
        {"no step before the first", [&] { model.setLastStep (-1); }, {}, {}},
        {"a note on TRACK 2, step 11: the processor stores it",
         [&] { model.setStepNote (1, 10, 61); },
         {},
         {{451, 61}, {515, 228}}},
        {"a note on TRACK 5's last step", [&] { model.setStepNote (4, 63, 0); }, {}, {{888, 0}, {952, 228}}},
        {"no note 128", [&] { model.setStepNote (0, 0, 128); }, {}, {}},
        {"no note -1", [&] { model.changeStepNote (0, 0, -1); }, {}, {}},
        {"a new pitch", [&] { model.changeStepNote (2, 9, 72); }, {}, {{noteByte (2, 9), 72}}},
        {"a velocity", [&] { model.setStepVelocity (1, 10, 90); }, {{515, 90}}, {{515, 90}}},
        {"bit 7 passes", [&] { model.setStepVelocity (1, 11, 255); }, {{516, 255}}, {{516, 255}}},
        {"no velocity 256", [&] { model.setStepVelocity (1, 10, 256); }, {}, {}},
        {"no velocity -1", [&] { model.storeStepVelocity (1, 10, -1); }, {}, {}},
        {"deleted: 0x80, the note byte kept", [&] { model.clearStepVelocity (1, 10); }, {{515, 128}}, {{515, 128}}},
        {"stored, not announced", [&] { model.storeStepVelocity (1, 10, 77); }, {{515, 77}}, {}},
        {"16 steps again", [&] { model.setLastStep (15); }, {}, {{231, 16}}},
        {"tie at 9: bit 1 of 274", [&] { model.setTie (0, 9, 1); }, {{274, 0x03}}, {{274, 0x03}}},
        {"the same tie: the byte announced again", [&] { model.setTie (0, 9, 1); }, {}, {{274, 0x03}}},
        {"untie 8", [&] { model.setTie (0, 8, 0); }, {{274, 0x02}}, {{274, 0x02}}},
        {"tie the last step", [&] { model.setTie (0, 15, 1); }, {{274, 0x82}}, {{274, 0x82}}},
        {"no tie past 16 steps", [&] { model.setTie (0, 20, 1); }, {}, {}},
        {"no tie at step 0", [&] { model.setTie (0, 0, 1); }, {}, {}},
        {"no tie value 128", [&] { model.setTie (0, 9, 128); }, {}, {}},
        {"no tie value -1", [&] { model.setTie (0, 9, -1); }, {}, {}},
        {"tie value 127 sets", [&] { model.setTie (1, 3, 127); }, {{281, 0x08}}, {{281, 0x08}}},
        {"64 steps", [&] { model.setLastStep (63); }, {{231, 64}}, {{231, 64}}},
        {"TRACK 5's last tie", [&] { model.setTie (4, 63, 1); }, {{312, 0x80}}, {{312, 0x80}}},
        {"no TRACK 6", nothing (5, 0), {}, {}},
        {"no step 64", nothing (0, 64), {}, {}},
        {"no track -1", nothing (-1, 10), {}, {}},
        {"no step -1", nothing (1, -1), {}, {}},
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.what);
        const auto before = m.image();
        // Clearing the list here keeps a row from seeing the announcements of the one before.
        m.announced.clear();
        e.edit();
        EXPECT_EQ (m.announced, e.announced);
        EXPECT_EQ (changedBytes (before, m.image()), e.bytes);
    }
    // The recording listener stores nothing, so the note set directly at the start has outlasted
    // the edits that merely announced a new one.
    EXPECT_EQ (model.stepNote (1, 10), 60);
    EXPECT_EQ (m.store.lock()->hostPrograms->publishedValue (515), 77); // the host's lock-free reads follow
}

//==============================================================================
struct LoggingTrackListener : SeqTrack_Listener
{
    // Several listeners share one log, and the name in front tells who wrote a line. The log is
    // held by reference and has to outlive them.
    LoggingTrackListener (std::vector<std::string>& l, const char* n) : log (l), name (n) {}
    void trackChanged (int sourceId, int track) override
    {
        log.push_back (name + " " + std::to_string (sourceId) + " " + std::to_string (track));
    }
    std::vector<std::string>& log;
    std::string name;
};

struct LoggingRequestListener : SeqPolyClass_Listener
{
    LoggingRequestListener (std::vector<std::string>& l, const char* n) : log (l), name (n) {}
    void requestEditBuffer() override { log.push_back (name + " request"); }
    // Logged under its own wording so that an unexpected request spoils the comparison instead of
    // passing unnoticed.
    void sendRequest (int, int, int) override { log.push_back (name + " other request"); }
    void noteOn (int, int) override {}
    void noteOff (int) override {}
    std::vector<std::string>& log;
    std::string name;
};

TEST (SeqPolyModel, ViewStateStartsAsTheWindowNeedsAndZoomsInTenSteps)
{
    SeqPolyModel model;
    EXPECT_EQ (model.gridTop, 58);
    EXPECT_EQ (model.noteScroll, 0);
    EXPECT_EQ (model.stepScroll, 0);
    EXPECT_EQ (model.selectedTrack[0], 0);
    EXPECT_FALSE (model.playSelectedNotes);
    // Both counts are whole cells by integer division: 946 / 30 gives 31 steps and 484 / 18 gives
    // 26 rows. A partly visible cell is not counted.
    EXPECT_EQ (model.visibleSteps(), 946 / 30);
    EXPECT_EQ (model.visibleRows(), 484 / 18);

    const int heights[] = {22, 20, 18, 16, 14, 12, 10, 8, 6, 4};
    for (int zoom = 0; zoom < 10; ++zoom)
    {
        model.setNoteRowHeight (zoom);
        EXPECT_EQ (model.noteRowHeight, heights[zoom]) << zoom;
    }
    // Zoom 8 means rows of 6 pixels, and 484 / 6 leaves 80 whole rows.
    model.setNoteRowHeight (8);
    EXPECT_EQ (model.visibleRows(), 80);
    // Zoom steps outside 0 to 9 are ignored, so the height from zoom 8 stays.
    model.setNoteRowHeight (10);
    model.setNoteRowHeight (-1);
    EXPECT_EQ (model.noteRowHeight, 6);

    struct Name
    {
        int note;
        const char* name;
    };
    // The octave is note / 12, counted from 0: 60 is C5, and 127 is 10 * 12 + 7, thus G10. A
    // negative note has no name.
    for (const auto n :
         {Name{0, "C0"}, Name{11, "B0"}, Name{60, "C5"}, Name{61, "C#5"}, Name{127, "G10"}, Name{-1, ""}})
        EXPECT_EQ (seqNoteName (n.note), n.name) << n.note;
}

TEST (SeqPolyModel, TrackSelectionAndTheEditBufferRequestReachTheirListenersLastFirst)
{
    SeqPolyModel model;
    std::vector<std::string> log;
    // The shared log is what reveals the order: the listener added last has to be told first, for
    // tracks and requests alike.
    LoggingTrackListener window (log, "window"), other (log, "other");
    LoggingRequestListener link (log, "link"), second (log, "second");
    model.addTrackListener (&window);
    model.addTrackListener (&other);
    model.addRequestListener (&link);
    model.addRequestListener (&second);

    model.selectTrack (0, 2);
    model.selectTrack (0, 5); // TRACK 6: offered by the window, empty
    // Indices 6 and -1 are refused. The selection stays at 5, and the log below shows that no
    // listener was told.
    model.selectTrack (0, 6);
    model.selectTrack (0, -1);
    EXPECT_EQ (model.selectedTrack[0], 5);
    model.requestEditBuffer();
    EXPECT_EQ (log, (std::vector<std::string>{"other 0 2", "window 0 2", "other 0 5", "window 0 5", "second request",
                                              "link request"}));
}

//==============================================================================
// The processor, its link's model and the simulator; the instrument with a
// timing offset of 200 ms at every sample rate.
struct HostCalls : juce::AudioProcessorListener
{
    // Registers itself for as long as it lives, so the processor has to outlive this object.
    explicit HostCalls (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostCalls() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int h, float v) override
    {
        // JUCE may report a parameter change on a thread other than the one running the test, so
        // the list is locked. The gesture counters are atomic for the same reason.
        const std::lock_guard<std::mutex> guard (lock);
        values.emplace_back (h, v);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    std::vector<std::pair<int, float>> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The exchange returns the list and empties it under one lock, so no report can get lost
        // between reading and clearing.
        return std::exchange (values, {});
    }

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<std::pair<int, float>> values;
    std::atomic<int> begun{0}, ended{0};
};

struct SequencerRoad
{
    static constexpr double offsetMs = 200.0;

    // The clock's address goes to the simulator processor and the processor itself to the host
    // listener. The members must therefore stay in this order: clock, s, host.
    explicit SequencerRoad (PluginKind kind) : s (kind, &clock), host (*s.processor)
    {
        link().timing().setTimingOffsets ({200, 200, 200, 200, 200, 200, 200});
        const auto image = imageWithEmptySequence (8);
        link().storeReceivedProgram (false, 0, 0, juce::MemoryBlock (image.begin(), (size_t)image.size()));
        // Setting up causes traffic and events of its own. Both are thrown away here so that a
        // test begins with empty logs.
        heard();
        s.events->take();
    }

    MidiCntrState& link() { return s.link(); }
    SeqPolyModel& model() { return link().sequencerModel; }

    struct Heard
    {
        Messages messages;
        Pairs nrpn;
    };

    // What the simulator received since the last call: its raw channel
    // messages and the NRPN changes it applied. A marker sent at once
    // follows everything due now.
    Heard heard()
    {
        constexpr int markerNote = 127;
        const Bytes marker{0x80, markerNote, 0};
        // The marker is a note-off for note 127, a message the edits under test never send.
        // Waiting for it replaces a fixed delay: once it has arrived, what was sent before it for
        // immediate delivery has arrived too.
        link().sendNoteOff (1, markerNote);
        Heard h;
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                h.messages = s.sim.channelMessages();
                return std::find (h.messages.begin(), h.messages.end(), marker) != h.messages.end();
            },
            linkTimeoutMs));
        // The NRPN log is read after the marker has come through and before the logs are cleared.
        // Earlier it could be incomplete, and later it would be empty.
        h.nrpn = s.sim.nrpnLog();
        s.sim.clearLogs();
        // The marker is taken out again, so callers see nothing but the messages they caused.
        h.messages.erase (std::remove (h.messages.begin(), h.messages.end(), marker), h.messages.end());
        return h;
    }

    ManualClock clock;
    SimulatorProcessor s;
    HostCalls host;
};

// Controllers 99 and 98 select the parameter, and 6 and 38 carry its value, in both cases the
// upper seven bits first. Number 455 goes out as 3 and 71, and value 228 as 1 and 100.
Messages fullNrpn (int number, int value)
{
    return {{0xb0, 99, (juce::uint8) (number / 128)},
            {0xb0, 98, (juce::uint8) (number % 128)},
            {0xb0, 6, (juce::uint8) (value / 128)},
            {0xb0, 38, (juce::uint8) (value % 128)}};
}

// Joins the messages of two edits so that a table row can state the whole expected stream in
// order.
Messages operator+ (Messages a, const Messages& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

TEST (SeqPolyModelRoad, EachEditLeavesItsBytesAndIsHeardOnceAtOnce)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument, 200 ms offset" : "control");
        // Each plugin kind gets a new setup with an 8-step sequence, so nothing carries over from
        // the first kind to the second.
        SequencerRoad road (kind);
        auto& model = road.model();

        struct Edit
        {
            const char* what;
            std::function<void()> edit;
            Changes bytes;
            Messages messages;
            Pairs nrpn;
        };
        // Tracks 4 and 5 send numbers that tracks 1-3 send too: their bytes
        // are checked on the wire, not in the simulator's image.
        const Edit edits[] = {
            {"16 steps", [&] { model.setLastStep (15); }, {{231, 16}}, fullNrpn (171, 16), {{171, 16}}},
            {"a note on TRACK 2, step 11",
             [&] { model.setStepNote (1, 10, 60); },
             {{451, 60}, {515, 228}},
             fullNrpn (391, 60) + fullNrpn (455, 228),
             {{391, 60}, {455, 228}}},
            {"a note on TRACK 5, step 64",
             [&] { model.setStepNote (4, 63, 60); },
             {{888, 60}, {952, 228}},
             fullNrpn (700, 60) + fullNrpn (764, 228),
             {{700, 60}, {764, 228}}},
            {"deleted", [&] { model.clearStepVelocity (1, 10); }, {{515, 128}}, fullNrpn (455, 128), {{455, 128}}},
            {"a velocity: the same parameter, 6 and 38",
             [&] { model.setStepVelocity (1, 10, 90); },
             {{515, 90}},
             {{0xb0, 6, 0}, {0xb0, 38, 90}},
             {{455, 90}}},
            {"the same velocity: nothing to send", [&] { model.setStepVelocity (1, 10, 90); }, {}, {}, {}},
            {"tie at step 10 of TRACK 1", [&] { model.setTie (0, 9, 1); }, {{274, 2}}, fullNrpn (214, 2), {{214, 2}}},
            {"no tie past 16 steps", [&] { model.setTie (0, 20, 1); }, {}, {}, {}},
            {"no TRACK 6, step 65 or track -1",
             [&]
             {
                 for (const auto& [track, step] : {std::pair{5, 3}, {0, 64}, {-1, 3}})
                 {
                     model.setStepNote (track, step, 60);
                     model.setStepVelocity (track, step, 1);
                     model.clearStepVelocity (track, step);
                     model.setTie (track, step, 1);
                 }
             },
             {},
             {},
             {}},
        };
        for (const auto& e : edits)
        {
            SCOPED_TRACE (e.what);
            // Unlike the model's own test, this one has a processor behind the model, so a new
            // note does end up in the edit buffer.
            const auto before = road.s.editBuffer();
            e.edit();
            EXPECT_EQ (changedBytes (before, road.s.editBuffer()), e.bytes);
            const auto now = road.heard();
            EXPECT_EQ (now.messages, e.messages);
            EXPECT_EQ (now.nrpn, e.nrpn);

            // Nothing follows behind the timing offset, and the edit buffer
            // still holds what the edit left.
            road.clock.advance (SequencerRoad::offsetMs);
            const auto later = road.heard();
            EXPECT_EQ (later.messages, Messages{});
            EXPECT_EQ (later.nrpn, Pairs{});
            EXPECT_EQ (changedBytes (before, road.s.editBuffer()), e.bytes);
        }
        // TRACK 2's velocity has a number of its own: the synthesizer holds it.
        EXPECT_EQ (road.s.sim.getEditBuffer()[515], 90);
    }
}

TEST (SeqPolyModelRoad, TheHostHearsSequenceValuesWithinItsRangeAndNothingComesBack)
{
    SequencerRoad road (PluginKind::instrument);
    auto& model = road.model();
    auto& p = *road.s.processor;
    // The host counts parameters in its own order, so the byte offsets have to be translated
    // before comparing what it was told.
    const int hNote = p.parameterToHost[451], hVelocity = p.parameterToHost[515];
    using Told = std::vector<std::pair<int, float>>;

    // The new note's velocity 228 stays; the host hears 1.0 and reads 1.0
    // (a note byte has the range 0-255).
    model.setStepNote (1, 10, 60);
    // A velocity byte has the host range 0 to 127, so 228 is limited to 1.0 on the way out. The
    // next check shows that the stored byte is not cut down with it.
    EXPECT_EQ (road.host.take(), (Told{{hNote, 60.0f / 255.0f}, {hVelocity, 1.0f}}));
    EXPECT_EQ (road.link().readParameter (515), 228);
    EXPECT_FLOAT_EQ (p.getParameter (hVelocity), 1.0f);
    // The two events come in the order of the writes, the note first and its velocity second.
    EXPECT_EQ (road.s.events->take(),
               (std::vector<int>{LinkEvent::parameterChanged (451), LinkEvent::parameterChanged (515)}));

    // The deleted step's 128 stays, and the synthesizer keeps it: no 127
    // arrives behind the offset to bring the note back.
    model.clearStepVelocity (1, 10);
    EXPECT_EQ (road.host.take(), (Told{{hVelocity, 1.0f}}));
    road.clock.advance (SequencerRoad::offsetMs);
    // Waiting for the marker makes sure that anything sent back after the offset has been handled
    // before the values are read.
    road.heard();
    EXPECT_EQ (road.link().readParameter (515), 128);
    EXPECT_EQ (road.s.sim.getEditBuffer()[515], 128);
    EXPECT_FALSE (model.stepHasNote (1, 10));
    EXPECT_EQ (model.stepNote (1, 10), 60);
    // Written by the model itself: nothing new to announce.
    EXPECT_TRUE (road.s.events->take().empty());

    model.setStepVelocity (1, 10, 64);
    EXPECT_EQ (road.host.take(), (Told{{hVelocity, 64.0f / 127.0f}}));

    // The gestures the reports opened close 200 ms after the last.
    EXPECT_GT (road.host.begun.load(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return road.host.ended.load() == road.host.begun.load(); }, linkTimeoutMs));

    // Without an output the value is still stored and told; nothing leaves.
    road.heard();
    road.link().midiPorts->closePort (false, road.link().midiPorts->openOutputNumber());
    model.clearStepVelocity (1, 10);
    // The velocity was 64 before, so 128 proves that the value was stored without an output.
    EXPECT_EQ (road.link().readParameter (515), 128);
    EXPECT_EQ (road.host.take(), (Told{{hVelocity, 1.0f}}));
    ASSERT_TRUE (road.s.waitUntilQuiet());
    EXPECT_TRUE (road.s.sim.channelMessages().empty());
}

TEST (SeqPolyModelRoad, TheModelAsksForTheEditBufferAndFollowsTheSynthesizersSequence)
{
    SequencerRoad road (PluginKind::control);
    auto& model = road.model();

    auto theirs = imageWithEmptySequence (24);
    theirs.set (unisonByte, 1);
    theirs.set (noteByte (2, 5), 67);
    theirs.set (velocityByte (2, 5), 80);
    // Bits 6 and 7 make steps 6 and 7 continue step 5, which gives the run length of 2 expected
    // below.
    theirs.set (tieByte (2, 6), 0xc0); // steps 6 and 7 continue it
    theirs.set (noteByte (4, 23), 36);
    theirs.set (velocityByte (4, 23), 0xff);
    theirs.set (velocityByte (0, 30), 100); // past 24 steps
    road.s.sim.setEditBuffer (theirs);
    // Changing the simulator's buffer sends nothing by itself: the model still reads its own 8
    // steps until it asks.
    EXPECT_EQ (model.lastStep(), 7);

    model.requestEditBuffer();
    // The answer comes back asynchronously, so the test has to wait for the event before it
    // compares anything.
    ASSERT_TRUE (road.s.events->waitForCode (LinkEvent::EditBufferReplaced));
    EXPECT_EQ (road.s.sim.requests(), (std::vector<SynthSimulator::Request>{{6, -1, -1}}));
    EXPECT_EQ (road.s.editBuffer(), theirs);

    EXPECT_EQ (model.lastStep(), 23);
    EXPECT_TRUE (model.isUnisonOn());
    int notes = 0;
    for (int track = 0; track < SeqPolyModel::numShownTracks; ++track)
        for (int step = 0; step < SeqPolyModel::numSteps; ++step)
            notes += model.stepHasNote (track, step) ? 1 : 0;
    // The two notes are at track 2, step 5 and track 4, step 23. The velocity at step 30 lies past
    // the 24 steps and must not be counted.
    EXPECT_EQ (notes, 2);
    EXPECT_TRUE (model.stepHasNote (2, 5));
    EXPECT_EQ (model.stepNote (2, 5), 67);
    EXPECT_EQ (model.stepVelocity (2, 5), 80);
    EXPECT_EQ (model.tieRunLength (2, 5), 2);
    EXPECT_TRUE (model.stepIsTied (2, 7));
    // The byte 0xff reads as 127 because bit 7 is not part of the velocity.
    EXPECT_EQ (model.stepVelocity (4, 23), 127);
    EXPECT_EQ (model.stepNote (4, 23), 36);
}

// Dumps replace the edit buffer on the MIDI input thread while the message
// thread reads and edits through the model: every read sees one whole
// sequence, and the last dump is what stays.
TEST (SeqPolyModelRoad, ReadsStayWholeWhileDumpsReplaceTheSequence)
{
    SequencerRoad road (PluginKind::control);
    auto& model = road.model();
    auto tied = imageWithEmptySequence (64);
    // 0x3e sets bits 1 to 5, so the run from step 0 is 5 in this sequence and 0 in the other. Any
    // length between them would mix bytes of two dumps.
    tied.set (tieByte (0, 1), 0x3e); // steps 1-5 continue step 0
    tied.set (velocityByte (0, 0), 100);
    const auto untied = imageWithEmptySequence (64);
    // Its 33 steps differ from the 64 of the other two, so lastStep alone tells when this dump has
    // arrived.
    auto last = imageWithEmptySequence (33);
    last.set (velocityByte (0, 0), 1);

    constexpr int rounds = 100;
    int torn = 0, reads = 0;
    for (int i = 0; i < rounds; ++i)
    {
        road.s.sim.setEditBuffer (i % 2 == 0 ? tied : untied);
        road.s.sim.sendEditBufferDump();
        for (int k = 0; k < 20; ++k, ++reads)
        {
            // One run length takes several tie bits to work out, which makes it a good probe for a
            // buffer replaced halfway through a read.
            const int run = model.tieRunLength (0, 0);
            if (run != 0 && run != 5)
                ++torn;
            // Edits of a track the dumps leave empty.
            model.setStepVelocity (3, (i + k) % SeqPolyModel::numSteps, k);
            // The step stays between 1 and 62. Step 0 can't be tied, and such a call would do
            // nothing and add no load.
            model.setTie (3, 1 + (i + k) % 62, k % 2);
        }
        // Gives the message loop a turn between rounds, so that work queued for this thread does
        // not pile up.
        pumpMessages (1);
    }
    road.s.sim.setEditBuffer (last);
    road.s.sim.sendEditBufferDump();
    ASSERT_TRUE (pumpUntil ([&] { return model.lastStep() == 32; }, linkTimeoutMs));
    EXPECT_EQ (torn, 0) << "of " << reads;
    // The edits have stopped before the last dump is sent, so the buffer must match it exactly,
    // with nothing left of track 3.
    EXPECT_EQ (road.s.editBuffer(), last);
    EXPECT_EQ (model.stepVelocity (0, 0), 1);
    EXPECT_EQ (model.tieRunLength (0, 0), 0);
}
} // namespace
} // namespace seq_poly_model_tests
