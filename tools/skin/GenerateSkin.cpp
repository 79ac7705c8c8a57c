// Draws every built-in skin image and writes it as a PNG.
//
//   vorlix_skin_generator [folder]           write into folder (default: the
//                                            source tree's resources/skin)
//   vorlix_skin_generator --verify [folder]  redraw and compare with the files
//                                            there: exit 1 when any differs, is
//                                            missing, or is not drawn here
#include "PngWriter.h"
#include "SkinArt.h"

#include <iostream>
#include <juce_events/juce_events.h>

namespace
{
// Both modes share one loop, and a bad file only adds to the count, so one run reports each failed
// image.
int run (bool verify, const juce::File& folder)
{
    // Verify mode creates nothing; a folder that does not exist then shows up as each image
    // missing.
    if (!verify && !folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    int failures = 0;
    juce::StringArray drawn;
    for (const auto& spec : skinImageSpecs())
    {
        const auto png = encodeDeterministicPng (renderSkinImage (spec));
        const auto file = folder.getChildFile (spec.fileName);
        drawn.add (spec.fileName);
        if (verify)
        {
            juce::MemoryBlock existing;
            // The comparison is on encoded bytes, not pixels, so a picture saved by another
            // encoder can differ though it looks the same. A file that exists but cannot be read
            // is reported as differing.
            if (!file.loadFileAsData (existing) || existing != png)
            {
                std::cerr << (file.existsAsFile() ? "differs: " : "missing: ") << spec.fileName << "\n";
                ++failures;
            }
        }
        else if (!file.replaceWithData (png.getData(), png.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }
    // Stray PNGs count as failures when writing too, so a leftover from a renamed image gives exit
    // code 1 until it is deleted. Subfolders are not searched.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
        if (!drawn.contains (file.getFileName()))
        {
            std::cerr << "not drawn by the generator: " << file.getFileName() << "\n";
            ++failures;
        }
    std::cout << drawn.size() << " images " << (verify ? "checked" : "written") << " in " << folder.getFullPathName()
              << ", " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    bool verify = false;
    juce::File folder (VORLIX_SKIN_FOLDER);
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // The flag may stand before or after the folder, the last folder given wins, and an
        // absolute path replaces the working directory.
        if (arg == "--verify")
            verify = true;
        else
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }
    return run (verify, folder);
}
