// The About panel over the editor as a musician opens it (a new user's
// window, default program), and in a window narrower than its content box,
// which is then cut off at both sides:
//   about_panel_1000x560_z100.png
//   about_panel_500x560_z100.png
#include "../Gallery.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/MainComp.h"
#include "editor/VorlixAudioProcessorEditor.h"

#include <memory>

namespace
{
void runLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Image aboutPicture (int width)
{
    VirtualMidiBus bus;
    auto processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        store->settings.setDefaultSettings();
        store->settings.setSettingsInt (SettingsBlock::editorWidth, width);
        store->settings.setSettingsInt (SettingsBlock::editorHeight, 560);
    }
    auto editor = std::make_unique<VorlixAudioProcessorEditor> (*processor);
    editor->setVisible (true);
    runLoop (1);
    editor->getMainComp().toggleAboutPanel (0);
    runLoop (1);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    editor.reset();
    return image;
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        pictures.push_back ({"about_panel_1000x560_z100.png", [] { return aboutPicture (1000); }});
        pictures.push_back ({"about_panel_500x560_z100.png", [] { return aboutPicture (500); }});
    });
} // namespace
