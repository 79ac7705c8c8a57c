#pragma once

#include "controls/SkinLookAndFeel.h"
#include "controls/stsbutListener.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class AppBar;
class CorButton;
class GroupClass;
class GroupImg;
class HorScrollClass;
class LCD_Comp;
class SevenSeg;
class StsCont;
class VorlixAudioProcessor;

// The synthesizer's parameter page: the top bar over the 21 parameter
// groups, laid out on a canvas 3314 units wide (402 units of groups and an
// 80-unit bottom strip) and shown at the page zoom below the bar, which is
// never scaled. A group with canvas box (x, y, w, h) sits at
// (int (x z), int (y z + 24), int (w z), int (h z)); the bottom strip keeps
// the page's own width. The page scrolls the canvas sideways with its scroll
// bar or jumps to a group by the bar's tabs; the bottom strip and the bank
// and program display stay put.
//
// On a page shown smaller than 0.98 a group that asks to be enlarged moves,
// at full size, to the middle of the page over dimmed surroundings; a click
// on the dimming, a new zoom or a scroll returns to the page view.
//
// The editor owns the page, gives it its size and zoom, and listens itself
// to the bar's command and menu buttons, the program display, the corner
// control and the seven-segment display; the page listens to the tabs, the
// channel label, the scroll bar, the groups and the dimming panels.
class EditorPanel : public juce::Component,
                    public juce::ChangeListener,
                    public stsbutListener,
                    public juce::ChangeBroadcaster,
                    public juce::Timer
{
public:
    static constexpr int numGroups = 21;
    static constexpr int bottomStripGroup = 20;
    static constexpr int canvasWidth = 3314;
    static constexpr int groupsHeight = 402;
    static constexpr int bottomStripHeight = 80;
    static constexpr int topBarHeight = 24;
    static constexpr int topBarLeft = 5;
    static constexpr int initialScrollRange = 1150;
    static constexpr int initialScrollStep = 200;
    // Past the canvas's end a scrolled page shows this much more.
    static constexpr int scrollOverrun = 60;
    // Pages this much narrower than the canvas, or less, need no scroll bar.
    static constexpr int minScrollRange = 10;
    static constexpr int scrollBarRightGap = 52;
    static constexpr int cornerWidth = 50, cornerHeight = 14;
    // From this page zoom up no group is enlarged.
    static constexpr double noEnlargeZoom = 0.98;
    static constexpr int enlargeMoveMs = 200;
    static constexpr juce::uint32 pageColour = 0xff141414;
    static constexpr juce::uint32 dimColour = 0x77000000;

    // The dimming panels round an enlarged group, and the snapshot left in
    // its place.
    enum class Panel
    {
        snapshot,
        left,
        right,
        top,
        bottom,
        centre
    };

    // The processor is not owned and outlives the page.
    explicit EditorPanel (VorlixAudioProcessor& processor);
    ~EditorPanel() override;

    // A group type's canvas box; types outside 1-20 give 0. The bottom
    // strip (20) is as wide as the page.
    static int groupX (int type) noexcept;
    static int groupY (int type) noexcept;
    static int groupWidth (int type, int pageWidth) noexcept;
    static int groupHeight (int type) noexcept;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // Ranges, places and shows the scroll bar for the page width; a page
    // wider than the canvas less minScrollRange hides it and keeps range
    // and step. The position is left as it is.
    void updateScrollBar();
    // Places every group for a scroll offset in canvas units (an enlarged
    // group first returns to the page view); the bottom strip does not
    // scroll.
    void layoutGroups (int offset);
    // A new page zoom (0.1-1): stored in the settings, every group rescaled,
    // the scroll bar and the seven-segment display placed. An enlarged
    // group returns to the page view first.
    void setZoom (float zoom);
    // Enlarges a group of the page; nothing from a page zoom of 0.98 up or
    // while a group is moving.
    void zoomGroup (GroupClass* group);
    // Back to the page view; nothing while a group is moving or when none
    // is enlarged.
    void unzoomGroup();

    // The program display shows the current program; every group and the
    // bank and program display follow the edit buffer.
    void refreshFromProgram();
    // Repaints the control of a parameter id (any id; only panel parameters
    // that a group 1-20 shows have one) and brings its group in line when
    // the control asks for that.
    void repaintParameter (int index);

    void stsbutClicked (StsBut* button, int buttonId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override {}

    // The children the editor registers with and drives.
    AppBar& getTopBar() const noexcept { return *topBar; }
    HorScrollClass& getScrollBar() const noexcept { return *scrollBar; }
    CorButton& getCornerButton() const noexcept { return *cornerButton; }
    SevenSeg& getSevenSeg() const noexcept { return *sevenSeg; }
    // The group of a type 0-20; nullptr for any other.
    GroupClass* getGroup (int type) const noexcept;
    // Group 3's program display.
    LCD_Comp* getProgramDisplay() const noexcept;
    GroupImg& getPanel (Panel panel) const noexcept;

    bool isGroupEnlarged() const noexcept { return groupEnlarged; }
    int getScrollStep() const noexcept { return scrollStep; }
    // The page zoom as stored in the settings.
    float getPageZoom() const;

    // The top bar's "Channel: N" from the link's synth channel.
    void updateChannelLabel();

private:
    // An enlarged group still moving jumps to its end, so that the page
    // view can return at once.
    void finishGroupMove();
    StsCont* findControl (GroupClass& group, int index) const;

    // Declared first: "Arial" is served while any child draws.
    juce::SharedResourcePointer<SkinLookAndFeel> skinLook;

    VorlixAudioProcessor& processor;
    std::unique_ptr<AppBar> topBar;
    // Outlives the groups it moves.
    juce::ComponentAnimator animator;
    std::unique_ptr<SevenSeg> sevenSeg;
    std::array<std::unique_ptr<GroupClass>, numGroups> groups;
    std::unique_ptr<HorScrollClass> scrollBar;
    std::unique_ptr<CorButton> cornerButton;
    bool groupEnlarged = false;
    // Canvas units per scroll-bar position.
    int scrollStep = initialScrollStep;
    std::unique_ptr<GroupImg> snapshotPanel, leftPanel, rightPanel, topPanel, bottomPanel, centrePanel;
    juce::Component::SafePointer<GroupClass> enlargedGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPanel)
};
