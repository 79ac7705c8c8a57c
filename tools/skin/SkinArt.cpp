/*
 * Builds the list of skin images once, from six families of painters, and renders an entry by
 * running its stored painter on a fresh transparent image.
 */
#include "SkinArt.h"

const std::vector<SkinImageSpec>& skinImageSpecs()
{
    static const auto specs = []
    {
        std::vector<SkinImageSpec> list;
        addControlImages (list);
        addKeyboardImages (list);
        addPanelImages (list);
        addLibraryImages (list);
        addSetupImages (list);
        addSequencerImages (list);
        return list;
    }();
    return specs;
}

juce::Image renderSkinImage (const SkinImageSpec& spec)
{
    // The software image type keeps platform-native renderers from influencing the pixels.
    juce::Image image (juce::Image::ARGB, spec.width, spec.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    spec.paint (g);
    return image;
}
