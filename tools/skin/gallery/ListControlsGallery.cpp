// Pictures of the list and scrolling controls: the program grid with a
// factory bank and with a long category list, the arrow scroll bars with an
// arrow held, the page scroll bar along its range and the transfer progress
// overlay. As with the small controls, z050 draws the same scene at half
// scale.
#include "../Gallery.h"
#include "controls/HorScrollClass.h"
#include "controls/ProgBar.h"
#include "controls/StsGrid.h"
#include "controls/StsResor.h"
#include "controls/iScrollClass.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
constexpr int margin = 10;
constexpr juce::uint32 panelColour = 0xff121315;
// The category picture walks banks 0 to 15 as the user banks, so bank 16 is the first one after
// them.
constexpr int factoryBankOne = 16;
constexpr int longListCategory = 7;

// Holds the control by reference and does not own it, so the control has to outlive the scene. The
// picture functions below declare the control first, which makes the scene go first when they
// return.
struct Scene : juce::Component
{
    explicit Scene (juce::Component& c) : control (c) { addAndMakeVisible (control); }
    // Needs the control at its final size, since the scene's own size is taken from the control's
    // right and bottom edges after the move. A grid 360 pixels wide starts at 10, ends at 370 and
    // gives a scene 380 wide.
    void fit()
    {
        control.setTopLeftPosition (margin, margin);
        setSize (control.getRight() + margin, control.getBottom() + margin);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (panelColour)); }
    juce::Component& control;
};

// Draws without a window on screen. The image takes the scaled size, at least one pixel each way,
// and the transform shrinks everything painted, so controls that know nothing of zoom can still
// give a half-scale picture: a scene 380 wide becomes 190.
juce::Image render (juce::Component& scene, float zoom)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float)scene.getWidth() * zoom)),
                       juce::jmax (1, juce::roundToInt ((float)scene.getHeight() * zoom)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    scene.paintEntireComponent (g, true);
    return image;
}

// Builds a left-button press by hand, for calling a control's mouse handler directly. The point
// serves as both the current and the mouse-down position, and the event counts as one click
// without a drag.
juce::MouseEvent eventAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, y},
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                             {x, y}, now, 1, false);
}

void addForZooms (std::vector<GalleryPicture>& pictures, const juce::String& stem,
                  const std::function<juce::Image (float)>& draw)
{
    // The lambda keeps its own copies of draw and zoom, because it runs after this call has
    // returned. Nothing is painted until the picture is asked for.
    for (const auto zoom : {1.0f, 0.5f})
        pictures.push_back ({stem + "_" + galleryZoomSuffix (zoom) + ".png", [draw, zoom] { return draw (zoom); }});
}

// A processor on a bus without devices: the factory content in its banks.
struct Store
{
    // Has to stay above the processor: members are built in this order and destroyed in reverse,
    // and the processor's backend comes from the bus.
    VirtualMidiBus bus;
    VorlixAudioProcessor processor{PluginKind::instrument, bus.createBackend()};
};

void setUpAsTheBanksPanel (StsGrid& grid, int visibleRows)
{
    juce::Array<int> widths{50, 140, 100, 0};
    grid.setColumnWidths (widths);
    grid.setDefaultMetrics();
    grid.setDefaultColours();
    grid.scrollBarWidth = 32;
    // The height is a whole number of rows, worked out from rowHeight as it stands after the calls
    // above, so this step comes last.
    grid.setSize (360, visibleRows * grid.rowHeight);
}

juce::Image factoryBankPicture (float zoom)
{
    // Each picture builds its own processor, so changes made for one, such as the categories
    // below, do not show in another.
    Store store;
    StsGrid grid (&store.processor);
    setUpAsTheBanksPanel (grid, 16);
    grid.fillRows (StsGrid::bankMode, factoryBankOne);
    grid.selectRow (3);
    Scene scene (grid);
    scene.fit();
    return render (scene, zoom);
}

juce::Image categoryListPicture (float zoom)
{
    Store store;
    {
        // Forty user programs of one category, spread over the user banks.
        auto& link = store.processor.synthLink;
        // Within this block the name store means the locked content, not the Store outside, which
        // is why link is fetched first. The lock ends with the block, before the grid is built and
        // filled.
        const auto store = link.lockStore();
        int listed = 0;
        for (int bank = 0; bank < 16; ++bank)
            for (int program = 0; program < 16; ++program)
            {
                // Takes every sixth of the 256 programs until forty are found. There are 43
                // multiples of six below 256, so the limit cuts off the last three; the fortieth
                // is 39 * 6 = 234, which is bank 14, program 10.
                const auto inList = (bank * 16 + program) % 6 == 0 && listed < 40;
                listed += inList ? 1 : 0;
                // Programs that were not picked but already carry category 7 move to category 8.
                // Without that, the factory content could push the count in these banks above
                // forty.
                if (inList)
                    store->bankHolders[bank]->setCategory (program, longListCategory);
                else if (store->bankHolders[bank]->getCategory (program) == longListCategory)
                    store->bankHolders[bank]->setCategory (program, longListCategory + 1);
            }
    }
    StsGrid grid (&store.processor);
    setUpAsTheBanksPanel (grid, 8);
    grid.fillRows (StsGrid::categoryMode, longListCategory);
    // With eight rows visible from row 12, rows 12 to 19 are in view and the selected row 14 is
    // the third of them.
    grid.setFirstVisibleRow (12);
    grid.selectRow (14);
    Scene scene (grid);
    scene.fit();
    return render (scene, zoom);
}

juce::Image arrowBarPicture (int orientation, float zoom)
{
    const auto isVertical = orientation == iScrollClass::vertical;
    iScrollClass bar (orientation, isVertical ? 100 : 63);
    bar.setBarBounds (0.0f, 0.0f, isVertical ? 16.0f : 300.0f, isVertical ? 200.0f : 16.0f);
    // The position is set before the press, so the arrow acts on a bar that is already away from
    // its start.
    bar.setPosition (isVertical ? 40 : 20, false);
    // The forward arrow held on the vertical bar, the back arrow on the other.
    if (isVertical)
        bar.mouseDown (eventAt (bar, 8.0f, 195.0f));
    else
        bar.mouseDown (eventAt (bar, 5.0f, 8.0f));
    // No mouse-up is ever sent, so the arrow stays drawn as held. Stopping the timer keeps that
    // press from repeating and moving the bar.
    bar.repeatTimer->stopTimer();
    Scene scene (bar);
    scene.fit();
    return render (scene, zoom);
}

juce::Image pageBarPicture (int where, float zoom)
{
    HorScrollClass bar (0, 2374);
    bar.setSize (600, HorScrollClass::barHeight);
    // Here 0 means the start, 1 the middle and anything else the end. The places come from the
    // bar's own range, not from the number given to the constructor.
    bar.position = where == 0 ? 0 : (where == 1 ? bar.range / 2 : bar.range);
    Scene scene (bar);
    scene.fit();
    return render (scene, zoom);
}

juce::Image progressPicture (int step, float zoom)
{
    // The overlay over the editor's page.
    struct Editor : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            const auto page = StsResor::loadImage ("skin_group_envelopes.png");
            g.drawImageAt (page, 0, 0);
        }
    } editor;
    // The size must be set before the overlay is built, because the overlay is given the editor's
    // width and height in its constructor.
    editor.setSize (900, 270);
    ProgBar overlay (editor.getWidth(), editor.getHeight());
    editor.addAndMakeVisible (overlay);
    overlay.setProgress (factoryBankOne + 2, step);
    // The editor is itself the scene here, so there is no margin: the picture is 900 by 270, or
    // 450 by 135 at half scale.
    return render (editor, zoom);
}

// Constructing this constant during static initialisation hands the lambda over. Nothing in this
// namespace refers to it again, and its internal linkage lets the other galleries use the same
// name.
const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        addForZooms (pictures, "stsgrid_factory_bank_1", factoryBankPicture);
        addForZooms (pictures, "stsgrid_category_40_rows", categoryListPicture);
        addForZooms (pictures, "iscroll_vertical_forward_held",
                     [] (float z) { return arrowBarPicture (iScrollClass::vertical, z); });
        addForZooms (pictures, "iscroll_horizontal_back_held",
                     [] (float z) { return arrowBarPicture (iScrollClass::horizontal, z); });
        const char* places[] = {"start", "middle", "end"};
        for (int where = 0; where < 3; ++where)
            addForZooms (pictures, juce::String ("horscroll_") + places[where],
                         [where] (float z) { return pageBarPicture (where, z); });
        addForZooms (pictures, "progbar_step0", [] (float z) { return progressPicture (0, z); });
        addForZooms (pictures, "progbar_step15", [] (float z) { return progressPicture (15, z); });
    });
} // namespace
