// The banks panel's grid, the write dialog's grid and the program search
// read the bank holders while the MIDI input thread writes them: painting
// and searching as program dumps pour in from the synthesizer simulator
// (run under ThreadSanitizer, this shows every read takes the store lock).
#include "core/ProcessorTestSupport.h"
#include "library/BankComp.h"
#include "library/ContainerClass.h"
#include "library/WriteSnd.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace bank_panels_under_dumps_tests
{
using namespace vorlix::test;

TEST (BankPanelsUnderDumps, GridsAndSearchPaintWhileProgramDumpsArrive)
{
    constexpr int dumpedBanks = 4;
    SimulatorProcessor p;
    auto& link = p.link();

    BankComp panel (p.processor.get());
    panel.layoutChildren (0, 24, 1000, 700);
    panel.showBank (2, 0);
    WriteSnd dialog (p.processor.get(), 3, 0, "Being Written", 1);
    dialog.layoutChildren (0, 24, 1000, 456);
    ContainerClass search (p.processor.get());
    search.setBounds (0, 0, 1000, 700);
    search.prepareToOpen();

    const auto lastName = [&]
    {
        const auto store = link.lockStore();
        return store->bankHolders[dumpedBanks - 1]->getProgramName (15);
    };
    // Two more dumps on their way before every frame, then frames until the
    // last has been stored.
    constexpr int dumpsPerFrame = 2, numDumps = dumpedBanks * 16;
    // Each frame paints three full panels: slow under ThreadSanitizer on a
    // loaded machine (four test runs at once on eight cores took 88 s), so
    // the guard against a hang is generous, and below the test's own limit.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 12 * linkTimeoutMs;
    for (int frame = 0; frame < numDumps / dumpsPerFrame || lastName() != "SIM 03-15"; ++frame)
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            break;
        for (int i = 0; i < dumpsPerFrame; ++i)
            if (const auto n = frame * dumpsPerFrame + i; n < numDumps)
                p.sim.sendProgramDump (n / 16, n % 16);
        panel.programGrid->fillRows (StsGrid::categoryMode, frame % 26);
        paintComponent (panel);
        paintComponent (dialog);
        search.rebuildResults();
        search.searchByName ("s");
        search.moveSelection (1);
        paintComponent (search);
    }
    ASSERT_EQ (lastName(), "SIM 03-15");

    // What arrived is what they show.
    search.rebuildResults();
    search.searchByName ("sim 02-05");
    EXPECT_EQ (search.getResults(), juce::StringArray ({"SIM 02-050037"}));
    EXPECT_EQ (search.numberField->getText(), "037");
    paintComponent (search);
}
} // namespace bank_panels_under_dumps_tests
