/*
 * Supplies the menu look and repairs the screen beneath closed menus. PopupLook attaches a watcher
 * to each menu window as it is prepared; the watcher gathers the screen area the window covers and
 * repaints the other desktop windows there once it is hidden or deleted.
 */
#include "controls/PopupLookAndFeel.h"

namespace
{
// Lives as long as the window it watches.
class UncoverWhenClosed : public juce::ComponentListener
{
public:
    explicit UncoverWhenClosed (juce::Component& w) : window (w)
    {
        window.addComponentListener (this);
        noteArea (window);
    }

    void componentMovedOrResized (juce::Component& c, bool, bool) override { noteArea (c); }

    void componentVisibilityChanged (juce::Component& c) override
    {
        if (c.isVisible())
            noteArea (c);
        else
            repaintArea();
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        // A window deleted while still visible may not have reported being hidden, so its last
        // bounds are added here.
        if (c.isVisible())
            noteArea (c);
        repaintArea();
        c.removeComponentListener (this);
        // Nothing may touch a member after this.
        delete this;
    }

private:
    void noteArea (juce::Component& c)
    {
        if (c.isOnDesktop())
            area = area.getUnion (c.getScreenBounds());
    }

    void repaintArea()
    {
        if (area.isEmpty())
            return;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* other = desktop.getComponent (i); other != nullptr && other != &window && other->isShowing())
            {
                const auto local = other->getLocalArea (nullptr, area).getIntersection (other->getLocalBounds());
                if (!local.isEmpty())
                    other->repaint (local);
            }
        // Emptied so that a window hidden first and deleted later causes one repaint, not two.
        area = {};
    }

    juce::Component& window;
    juce::Rectangle<int> area;
};

class PopupLook : public juce::LookAndFeel_V2
{
public:
    void preparePopupMenuWindow (juce::Component& window) override
    {
        LookAndFeel_V2::preparePopupMenuWindow (window);
        repaintUnderWhenClosed (window);
    }
};
} // namespace

void repaintUnderWhenClosed (juce::Component& popupWindow)
{
    // Not a leak: the watcher deletes itself along with the window. Call it once per window, as
    // each call adds another watcher.
    new UncoverWhenClosed (popupWindow);
}

std::unique_ptr<juce::LookAndFeel_V2> createPopupLookAndFeel()
{
    auto lf = std::make_unique<PopupLook>();
    lf->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    lf->setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    lf->setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff));
    lf->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff808080));
    lf->setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    return lf;
}

std::unique_ptr<juce::LookAndFeel_V2> createPanelPopupLookAndFeel()
{
    // Each call makes a separate look, owned by its caller.
    return createPopupLookAndFeel();
}
