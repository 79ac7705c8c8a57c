// A host that sizes the editor's window itself (a frame the user drags, a
// size it remembered) gets the nearest size the editor allows: the width
// within its limits, MainComp's height; what the editor stores is that
// size, so that it opens again at the size the host last saw.
#include "controls/KeyBrd.h"
#include "editor/MainCompTestSupport.h"

namespace vorlix::test::editor_host_size_tests
{
TEST (EditorWindowSize, AHostsResizeKeepsTheWidthLimitsAndMainCompsHeight)
{
    struct Case
    {
        int width, height;
        int heldWidth;
    };
    const Case cases[] = {{820, 560, 820},   {300, 560, 454}, {1150, 380, 1150},
                          {3000, 800, 2760}, {700, 900, 700}, {454, 0, 454}};
    for (const bool keyboardShown : {false, true})
    {
        SCOPED_TRACE (keyboardShown ? "keyboard shown" : "keyboard collapsed");
        PortlessProcessor p;
        storeSizes (p.link(), {});
        p.link().editorState().keyboardShown = keyboardShown;
        OpenEditor open (*p.processor);
        open.settle();
        auto& editor = *open.editor;
        const auto height = editor.getHeight();
        ASSERT_EQ (height, keyboardShown ? 712 : 560);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
            editor.setSize (c.width, c.height);
            EXPECT_EQ (editor.getWidth(), c.heldWidth);
            EXPECT_EQ (editor.getHeight(), height);
            EXPECT_EQ (open.main().getBounds(), juce::Rectangle<int> (0, 0, c.heldWidth, height));
            EXPECT_EQ (open.main().keyboardStrip->getWidth(), c.heldWidth);
            EXPECT_EQ (editor.getResizeCorner().getBounds(),
                       juce::Rectangle<int> (c.heldWidth - 16, height - 16, 16, 16));
            EXPECT_EQ (storedInt (p.link(), SettingsBlock::editorWidth), c.heldWidth);
            EXPECT_EQ (storedInt (p.link(), SettingsBlock::editorHeight), height);
        }
    }
}
} // namespace vorlix::test::editor_host_size_tests
