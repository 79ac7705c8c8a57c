#pragma once

#include "controls/KeyPlayClass.h"
#include "controls/StBut.h"
#include "controls/WinMovCan.h"
#include "controls/iScrollClass.h"
#include "core/SeqPolyModel.h"
#include "core/Timer_Class.h"
#include "sequencer/Cap_Class.h"
#include "sequencer/SimpleCheckClass.h"
#include "sequencer/SqS_Mode_Control.h"
#include "sequencer/SqS_Surface_Control.h"
#include "sequencer/Sqp_CapTie_Container.h"
#include "sequencer/Sqp_CapVel_Container.h"
#include "sequencer/Sqp_Horizontal_Control.h"
#include "sequencer/Sqp_Vel_Container.h"
#include "sequencer/Sqp_Vertical_Control.h"
#include "sequencer/StsSwitch.h"

#include <array>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MidiCntrState;
class VorlixAudioProcessor;

// The content of the sequencer window: the note grid with its rulers, the
// velocity and tie lanes of the selected track, the length, scroll and zoom
// bars, the TRACK buttons, the Play Selected Notes box, the SEQUENCER PLAY
// switch, the window's close tool and its key strip. It owns the scroll
// state (kept in the sequencer model, so a reopened window looks as it was
// left) and refreshes everything from the edit buffer through the model.
//
// Every edit made here reaches the program, the host and the synthesizer
// through the model at once; the cells it touched are refreshed on the next
// turn of the message loop, several edits of one turn together. Length
// changes refresh the whole window once, 100 or 200 ms after the last.
//
// What the editor does for it (the window's owner): listens to the window-
// tool strip (122 close, 123 move by getDragDelta()) and to the key strip
// (routing id 102: Esc closes, the arrows go to moveBarsForKey), and calls
// refreshFromProgram when the edit buffer was replaced.
class SeqEditCon : public juce::Component,
                   public SeqTrack_Listener,
                   public KeyPlayListener,
                   public Surface_Listener,
                   public Lscroll_Listener,
                   public StButListener,
                   public Cap_Listener,
                   public sVer_Listener,
                   public Timer_Listener,
                   public SimpleCheckListener,
                   public juce::Timer,
                   private SeqPolyChange_Listener,
                   private juce::AsyncUpdater
{
public:
    static constexpr int modeId = 0;
    static constexpr int keyRoutingId = 102;
    static constexpr int backButtonId = 1213;
    static constexpr int forwardButtonId = 1214;
    static constexpr int firstTrackButtonId = 1122;
    static constexpr int numTrackButtons = SeqPolyModel::numShownTracks;
    static constexpr int deferredRefreshId = 307;
    static constexpr int lengthBarRefreshMs = 200;
    static constexpr int stepsMenuRefreshMs = 100;
    static constexpr int buttonScrollMs = 200;
    static constexpr int startNoteOffset = 48;
    static constexpr int dragStripHeight = 20; // a press above it drags the window
    static constexpr int lengthCaptionId = 0;
    static constexpr juce::uint32 backgroundColour = 0xff161515;
    static constexpr juce::uint32 scaleColour = 0xff423e44;

    // Auto-scroll directions.
    static constexpr int noScroll = 0, rowDown = 1, rowUp = 2, stepForward = 3, stepBack = 4;

    // Neither is owned; both outlive the content.
    SeqEditCon (VorlixAudioProcessor* processor, MidiCntrState* link);
    // Stops its timers and releases every audition note.
    ~SeqEditCon() override;

    // Re-reads the length and every block and lane cell from the edit buffer.
    void refreshFromProgram();
    // Sets the view offsets within their ranges; nothing when unchanged.
    void scrollTo (int step, int note);
    // Track 0-5 (TRACK 1-6) in the lanes; others are ignored.
    void selectTrack (int track);
    // Zoom step 0-9: row height and everything drawn with it.
    void setNoteZoom (int zoomStep);
    // The arrow keys of the key strip (key codes 28-31): the step bar or the
    // note bar moves by one and scrolls the view. False for other keys.
    bool moveBarsForKey (int keyCode);

    // The window drag: the last drag point less the press point.
    juce::Point<int> getDragDelta() const noexcept { return dragPoint - pressPoint; }

    WinMovCan& getToolStrip() noexcept { return toolStrip; }
    KeyPlayClass& getKeyStrip() noexcept { return keyStrip; }
    StsSwitch& getPlaySwitch() noexcept { return playSwitch; }
    SqS_Surface_Control& getGrid() noexcept { return grid; }
    Sqp_Horizontal_Control& getRuler() noexcept { return ruler; }
    Sqp_Vertical_Control& getNoteColumn() noexcept { return noteColumn; }
    Sqp_Vel_Container& getVelocityLane() noexcept { return velocityLane; }
    Sqp_CapVel_Container& getVelocityCaptions() noexcept { return velocityCaptions; }
    Sqp_CapTie_Container& getTieLane() noexcept { return tieLane; }
    iScrollClass& getLengthBar() noexcept { return lengthBar; }
    iScrollClass& getStepBar() noexcept { return stepBar; }
    iScrollClass& getNoteBar() noexcept { return noteBar; }
    iScrollClass& getZoomBar() noexcept { return zoomBar; }
    Cap_Class& getLengthCaption() noexcept { return lengthCaption; }
    SimpleCheckClass& getCheckBox() noexcept { return checkBox; }
    StBut& getBackButton() noexcept { return backButton; }
    StBut& getForwardButton() noexcept { return forwardButton; }
    StBut& getTrackButton (int track) noexcept { return *trackButtons[(size_t)track]; }
    bool isRefreshPending() const noexcept { return deferredRefresh != nullptr; }
    int getAutoScrollDirection() const noexcept { return autoScrollDirection; }

    // SeqTrack_Listener
    void trackChanged (int sourceId, int track) override;
    // KeyPlayListener
    bool keyCommand (int sourceId, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) override;
    void pointerDown (int x, int y) override;
    void pointerDrag (int x, int y) override;
    // Surface_Listener
    void surfaceEdited() override;
    void noteOffsetChanged (int firstVisibleRow) override;
    void stepOffsetChanged (int firstVisibleStep) override;
    void autoScrollRequested (int direction, int intervalMs) override;
    // Lscroll_Listener
    void scrollChanged (iScrollClass* bar, int position) override;
    // StButListener
    void stButEvent (int eventCode, int buttonId) override;
    // Cap_Listener: the steps menu.
    void captionClicked (int captionId) override;
    // sVer_Listener
    void verticalOffsetChanged (int firstVisibleRow) override;
    void verticalScrollBy (int delta) override;
    // Timer_Listener: the deferred refresh.
    void timerTick (Timer_Class* timer, int timerId) override;
    // SimpleCheckListener
    void checkToggled (bool checked) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Auto-scrolling.
    void timerCallback() override;

    VorlixAudioProcessor* const processor;
    MidiCntrState* const link;
    SeqPolyModel& model;
    juce::Component* window = nullptr; // set by the window that holds the content

    bool draggingWindow = false;
    juce::Point<int> pressPoint, dragPoint;
    int autoScrollDirection = noScroll;
    int autoScrollInterval = 0;
    juce::Rectangle<int> velocityScale;
    int stepOffset = 0, noteOffset = 0; // as scrollTo set them, the same as the model's
    int refreshCount = 0;               // full refreshes so far (for tests and benchmarks)

private:
    // Tells the content of a release on "<<<" or ">>>", inside or not.
    struct ReleaseWatcher : juce::MouseListener
    {
        std::function<void()> onRelease;
        void mouseUp (const juce::MouseEvent&) override
        {
            if (onRelease)
                onRelease();
        }
    };

    // An edit made through the model: its cells refresh on the next turn.
    void sequencerValueChanged (int parameterId, int value, bool reportToHost, bool announce) override;
    void handleAsyncUpdate() override;
    void startDeferredRefresh (int intervalMs);
    void stopAutoScroll();
    void layoutChildren();

    ReleaseWatcher scrollButtonRelease;
    SimpleCheckClass checkBox;
    StBut backButton;
    StBut forwardButton;
    std::array<std::unique_ptr<StBut>, numTrackButtons> trackButtons;
    SqS_Mode_Control corner;
    Sqp_Horizontal_Control ruler;
    Sqp_Vertical_Control noteColumn;
    Sqp_Vel_Container velocityLane;
    Sqp_CapVel_Container velocityCaptions;
    Sqp_CapTie_Container tieLane;
    SqS_Surface_Control grid;
    iScrollClass lengthBar;
    iScrollClass stepBar;
    iScrollClass noteBar;
    iScrollClass zoomBar;
    Cap_Class lengthCaption;
    WinMovCan toolStrip;
    StsSwitch playSwitch;
    KeyPlayClass keyStrip;
    std::unique_ptr<Timer_Class> deferredRefresh;
    // Steps of each track 0-4 whose cells an edit touched, one bit a step.
    std::array<juce::uint64, SeqPolyModel::numTracks> touchedSteps{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqEditCon)
};
