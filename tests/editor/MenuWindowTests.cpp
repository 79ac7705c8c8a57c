// The FILE menu as a musician sees it: the editor in a real window, the menu
// opened by its real popup (no script) under the FILE button, and the
// screen read back from the X server into a PNG beside the build.
#include "MainCompTestSupport.h"
#include "ScreenGrab.h"
#include "controls/StsBut.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
namespace ui = vorlix::test;

juce::Component* openMenuWindow (const juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &besides && c->isShowing())
            return c;
    return nullptr;
}

juce::Image imageOf (const ui::ScreenShot& shot)
{
    juce::Image image (juce::Image::ARGB, shot.width, shot.height, false);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            image.setPixelAt (x, y, juce::Colour (shot.at (x, y)));
    return image;
}

TEST (FileMenuWindow, OpensUnderItsButtonWithItsItems)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (xvfb-run)";

    ui::PortlessProcessor p (PluginKind::instrument);
    ui::storeSizes (p.link(), {});
    {
        auto image = defaultProgramBlock();
        const auto name = juce::String ("Warm Strings").paddedRight (' ', ProgramImage::nameLength);
        for (int i = 0; i < name.length(); ++i)
            static_cast<juce::uint8*> (image.getData())[ProgramImage::nameOffset + i] = (juce::uint8)name[i];
        p.link().storeReceivedProgram (false, 0, 0, image);
    }
    auto editor = std::make_unique<VorlixAudioProcessorEditor> (*p.processor);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The focus makes this the active application, without which a menu
    // closes at once.
    editor->toFront (true);
    ui::runMessageLoop (600);
    ASSERT_TRUE (juce::Process::isForegroundProcess());

    auto& main = editor->getMainComp();
    auto& bar = main.editorPanel->getTopBar();
    auto* fileButton = bar.commandButtons[bar.fileButtonIndex];
    ASSERT_NE (fileButton, nullptr);

    // While the menu is open: look at it, read the screen, close it.
    juce::Rectangle<int> menuBounds;
    ui::ScreenShot shot;
    struct Watcher : juce::Timer
    {
        std::function<void()> look;
        void timerCallback() override
        {
            stopTimer();
            look();
        }
    } watcher;
    watcher.look = [&]
    {
        if (auto* menu = openMenuWindow (*editor))
            menuBounds = menu->getScreenBounds();
        shot = ui::grabScreen();
        juce::PopupMenu::dismissAllActiveMenus();
    };
    watcher.startTimer (800);
    main.showFileMenu();
    ui::runMessageLoop (100);

    ASSERT_FALSE (menuBounds.isEmpty()) << "no menu window opened";
    const auto button = fileButton->getScreenBounds();
    EXPECT_NEAR (menuBounds.getY(), button.getBottom(), 6);
    EXPECT_NEAR (menuBounds.getX(), button.getX(), 6);
    EXPECT_FALSE (main.aboutOpen); // dismissed: nothing chosen

    ASSERT_FALSE (shot.empty());
    const auto screen = imageOf (shot);
    // White text on the menu's black.
    const auto inside = menuBounds.reduced (4).getIntersection (screen.getBounds());
    int light = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            light += screen.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (light, 200);

    const auto folder = juce::File (VORLIX_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto area = button.getUnion (menuBounds).expanded (60, 40).getIntersection (screen.getBounds());
    EXPECT_TRUE (ui::writePng (screen.getClippedImage (area), folder.getChildFile ("file_menu.png")));
    EXPECT_TRUE (ui::writePng (screen, folder.getChildFile ("file_menu_screen.png")));
}
} // namespace
