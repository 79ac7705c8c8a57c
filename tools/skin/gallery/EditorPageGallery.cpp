// The editor page as a musician first sees it (default program, bank 0,
// program 0), top bar, groups, bottom strip, scroll bar and corner:
//   editor_page_1000x540_z100.png             a page of 1000 x 540 at zoom 1
//   editor_page_3314x540_z100.png             as wide as the canvas: no scroll bar
//   editor_page_1000x339_z060.png             a low page at zoom 0.6
//   editor_page_1000x339_z060_enlarged.png    the same with the oscillators enlarged
//   editor_page_1000x540_z100_modulation.png  after the MODULATION tab
#include "../Gallery.h"
#include "controls/CorButton.h"
#include "controls/HorScrollClass.h"
#include "controls/StsBut.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"

#include <functional>
#include <memory>

namespace
{
constexpr int modulationTab = 2013;

void runLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The page the editor builds and shows: its size, the program, the zoom the
// page height gives (with the corner's read-out), then the layout from scroll
// position 0; then whatever the picture needs.
juce::Image pagePicture (int width, int height, float zoom, const std::function<void (EditorPanel&)>& then = {})
{
    VirtualMidiBus bus;
    auto processor = std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend());
    auto page = std::make_unique<EditorPanel> (*processor);
    page->setBounds (0, 0, width, height);
    page->refreshFromProgram();
    page->setZoom (zoom);
    page->getCornerButton().zoomPercent = (int)(zoom * 100.0f);
    page->getCornerButton().repaint();
    page->getScrollBar().position = 0;
    page->getScrollBar().positionChanged();
    runLoop (1);
    if (then)
        then (*page);
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        page->paintEntireComponent (g, true);
    }
    page.reset();
    return image;
}

juce::String pageName (int width, int height, float zoom, const juce::String& state = {})
{
    return "editor_page_" + juce::String (width) + "x" + juce::String (height) + "_" + galleryZoomSuffix (zoom) +
           (state.isEmpty() ? "" : "_" + state) + ".png";
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        pictures.push_back ({pageName (1000, 540, 1.0f), [] { return pagePicture (1000, 540, 1.0f); }});
        pictures.push_back ({pageName (3314, 540, 1.0f), [] { return pagePicture (3314, 540, 1.0f); }});
        pictures.push_back ({pageName (1000, 339, 0.6f), [] { return pagePicture (1000, 339, 0.6f); }});
        pictures.push_back ({pageName (1000, 339, 0.6f, "enlarged"), []
                             {
                                 return pagePicture (1000, 339, 0.6f,
                                                     [] (EditorPanel& page)
                                                     {
                                                         page.getGroup (1)->sendChangeMessage();
                                                         runLoop (1);
                                                         // The 200-ms move and the centre's hide.
                                                         runLoop (450);
                                                     });
                             }});
        pictures.push_back ({pageName (1000, 540, 1.0f, "modulation"), []
                             {
                                 return pagePicture (1000, 540, 1.0f,
                                                     [] (EditorPanel& page)
                                                     {
                                                         for (auto* tab : page.getTopBar().panelTabs)
                                                             if (tab->buttonId == modulationTab)
                                                                 page.stsbutClicked (tab, tab->buttonId);
                                                     });
                             }});
    });
} // namespace
