#pragma once

#include "controls/KeyPlayClass.h"
#include "controls/OctaveKeyClass.h"
#include "controls/PianoPad.h"
#include "controls/VelIndClass.h"
#include "controls/WheelCnt.h"

#include <optional>

class MidiCntrState;

// The keyboard strip under the editor page: the status line (the link state
// "OFF-LINE" / "TALVERIN: VIRE 5 ON-LINE", or a short notice), the velocity
// indicator, the pitch and modulation wheels, the octave selector, the
// 65-key piano pad and the editor's key player. Its top 20 pixels are a
// handle that moves the strip up and down; when a handle drag ends it sends
// a change message and the owner stores the position.
class KeyBrd : public juce::Component,
               public KeyPlayListener,
               public juce::ChangeListener,
               public juce::ChangeBroadcaster
{
public:
    static constexpr const char* onlineText = "TALVERIN: VIRE 5 ON-LINE";
    static constexpr const char* offlineText = "OFF-LINE";
    // A notice stays this long, then the link state comes back.
    static constexpr int noticeMs = 3000;
    static constexpr int handleHeight = 20;
    static constexpr int rightEdgeNoDrag = 60; // a drag into the rightmost pixels ends
    static constexpr int lowestTop = 24;       // below the editor's top bar
    static constexpr int keyPlayerRoutingId = 0;

    explicit KeyBrd (MidiCntrState* link);
    ~KeyBrd() override;

    // Places the strip at (0, y) and lays out the children at zoom (at most
    // 1; a larger zoom keeps the previous one). Nothing happens at all while
    // the width is the one of the last layout.
    void layoutChildren (float zoom, int y, int width, int height);

    // The status line. The link texts (onlineText, offlineText) set the link
    // state; any other text is a notice (a refusal, "nothing sent"...)
    // shown for noticeMs, after which the link state comes back; a new
    // notice replaces the one shown, an empty one ends it now.
    void setLinkStatusText (const juce::String& text);
    // What the status line shows now, and the link state behind it.
    const juce::String& getCaption() const noexcept { return caption; }
    const juce::String& getLinkState() const noexcept { return linkState; }
    bool isShowingNotice() const noexcept;

    // The children, which the owner reaches directly.
    KeyPlayClass& getKeyPlayer() noexcept { return *keyPlayer; }
    OctaveKeyClass& getOctaveSelector() noexcept { return *octaveSelector; }
    WheelCnt& getModulationWheel() noexcept { return *modulationWheel; }
    WheelCnt& getPitchWheel() noexcept { return *pitchWheel; }
    VelIndClass& getVelocityIndicator() noexcept { return *velocityIndicator; }
    PianoPad& getPianoPad() noexcept { return *pianoPad; }
    float getZoom() const noexcept { return zoom; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    // KeyPlayListener: the key player lies on the handle and moves the strip.
    bool keyCommand (int sourceId, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) override;
    void pointerDown (int x, int y) override;
    void pointerUp (int x, int y) override;
    void pointerDrag (int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    struct NoticeTimer : juce::Timer
    {
        explicit NoticeTimer (KeyBrd& s) : strip (s) {}
        void timerCallback() override;
        KeyBrd& strip;
    };

    void bringToFront();
    void beginDrag (int y);
    void dragTo (int y);
    void endDrag();
    void showCaption (const juce::String& text);
    juce::Rectangle<int> captionArea() const;

    MidiCntrState* link;
    std::unique_ptr<KeyPlayClass> keyPlayer;
    float zoom = 1.0f;
    std::unique_ptr<OctaveKeyClass> octaveSelector;
    std::unique_ptr<WheelCnt> modulationWheel;
    std::unique_ptr<WheelCnt> pitchWheel;
    juce::String caption{offlineText};
    juce::String linkState{offlineText};
    std::unique_ptr<VelIndClass> velocityIndicator;
    std::optional<int> lastLayoutWidth;
    std::unique_ptr<PianoPad> pianoPad;
    juce::Image wheelWellImage;
    int dragStartY = 0;
    bool dragging = false;
    juce::Image handleImage;
    NoticeTimer noticeTimer{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyBrd)
};
