// The page's corner grip dragged as a person drags it: the page follows
// each move before the next, and the release comes where the last move
// left the pointer. The page ends at the height that puts the grip under
// the pointer, as it was during the drag.
#include "controls/CorButton.h"
#include "editor/EditorPanel.h"
#include "editor/MainCompTestSupport.h"

namespace vorlix::test::page_grip_tests
{
TEST (PageGrip, ReleasedWhereTheLastMoveLeftItThePageStaysThere)
{
    PortlessProcessor p;
    storeSizes (p.link(), {});
    OpenEditor open (*p.processor);
    open.settle();
    auto& page = *open.main().editorPanel;
    auto& grip = page.getCornerButton();
    ASSERT_EQ (page.getHeight(), 540);

    // The pointer's place in the page, and in the grip wherever the page
    // has put it by now.
    constexpr float x = 44.0f, pressY = 7.0f;
    const auto pointerY = (float)grip.getY() + pressY;
    const auto inGrip = [&] (float yOnPage) { return yOnPage - (float)grip.getY(); };

    mouseDown (grip, x, pressY);
    open.settle();
    for (int step = 1; step <= 5; ++step)
    {
        mouseDrag (grip, x, pressY, x, inGrip (pointerY - 40.0f * (float)step));
        open.settle(); // the page follows
        EXPECT_EQ (page.getHeight(), 540 - 40 * step);
    }
    mouseUp (grip, x, pressY, x, inGrip (pointerY - 200.0f));
    open.settle();

    EXPECT_EQ (page.getHeight(), 340);
    EXPECT_EQ (open.editor->getHeight(), 340 + MainComp::collapsedStripHeight);
    EXPECT_EQ (grip.zoomPercent, 60);
    EXPECT_EQ (storedInt (p.link(), SettingsBlock::pageHeight), 340);
}
} // namespace vorlix::test::page_grip_tests
