// main() of every test binary: a private HOME (and, where ctest asks, an X
// display of its own), then JUCE's message thread on the main thread, then
// GoogleTest, each test with a fresh HOME of its own.
#include "support/PrivateDisplay.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
// A test that opens a real window (under xvfb-run) makes this process the
// host of JUCE's windows; like a host, it sets up Xlib for threads and keeps
// non-fatal X errors (a missing window manager's atoms) from ending it.
void prepareXlibLikeAHost()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    using InitThreads = int (*)();
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
        initThreads();
    if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        setHandler ([] (void*, void*) { return 0; });
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE reads the face names of every font of the system in each process
    // that draws text: the tests draw with the product's built-in faces, so
    // JUCE looks only at the folder of the same faces (unless told otherwise).
    setenv ("JUCE_FONT_PATH", VORLIX_TEST_FONT_FOLDER, 0);
    const auto home = vorlix::test::testHome();
    const vorlix::test::PrivateDisplay display;
    prepareXlibLikeAHost();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        vorlix::test::giveEachTestAFreshHome();
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
