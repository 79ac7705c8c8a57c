// A write of the plug-in's files that fails is said on the editor's status
// line, naming the file: at once while the editor is open (the library
// window's own write too, which DONE only hides), and when the next editor
// opens where it failed as the instance closed.
#include "MainCompTestSupport.h"
#include "controls/KeyBrd.h"
#include "core/SettingsFile.h"
#include "library/LibClass.h"
#include "library/LibraryTestSupport.h"

namespace main_comp_file_notice_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::FileSizeLimit;
using vorlix::test::OpenEditor;
using vorlix::test::PortlessProcessor;

constexpr int saidWithinMs = vorlix::test::eventuallyMs;

bool captionSays (const OpenEditor& open, const juce::String& text)
{
    return open.main().keyboardStrip->getCaption().contains (text);
}

void renameProgram (MidiCntrState& link, int bank, int program, const juce::String& name)
{
    const auto store = link.lockStore();
    store->bankHolders[bank]->setProgramName (program, name);
}

TEST (FileNotices, AWriteThatFailsWhileTheEditorIsOpenIsSaidThere)
{
    PortlessProcessor p;
    OpenEditor open (*p.processor);
    open.settle();
    FileSizeLimit full;
    renameProgram (p.link(), 3, 7, "Not On Disk");
    EXPECT_TRUE (ui::pumpUntil ([&] { return captionSays (open, MidiCntrState::banksNotSavedNotice); }, saidWithinMs))
        << open.main().keyboardStrip->getCaption();
    EXPECT_TRUE (juce::String (MidiCntrState::banksNotSavedNotice).contains (bankDataFileName));
}

TEST (FileNotices, TheLibraryWindowsFailedWriteIsSaidOnTheStatusLine)
{
    PortlessProcessor p;
    OpenEditor open (*p.processor);
    open.settle();
    LibClass library (p.processor.get());
    library.loadDefaultLibrary();
    library.list().addProgram ("Added", ui::blockOf (ui::taggedImage (60)));
    {
        FileSizeLimit full;
        ASSERT_EQ (library.saveDefaultLibrary(), DefaultLibraryFile::Saved::failed);
    }
    const auto said = DefaultLibraryFile::describe (DefaultLibraryFile::Saved::failed);
    EXPECT_TRUE (said.contains (DefaultLibraryFile::fileName));
    EXPECT_TRUE (ui::pumpUntil ([&] { return captionSays (open, said); }, saidWithinMs))
        << open.main().keyboardStrip->getCaption();
}

TEST (FileNotices, AWriteThatFailedAsTheInstanceClosedIsSaidAtTheNextOpening)
{
    {
        PortlessProcessor closing;
        FileSizeLimit full;
        renameProgram (closing.link(), 4, 2, "Lost At Close");
        closing.processor.reset();
    }
    PortlessProcessor next;
    OpenEditor open (*next.processor);
    open.settle();
    EXPECT_TRUE (captionSays (open, MidiCntrState::banksNotSavedNotice)) << open.main().keyboardStrip->getCaption();
}
} // namespace
} // namespace main_comp_file_notice_tests
