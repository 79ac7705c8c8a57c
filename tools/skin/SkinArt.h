#pragma once

#include <functional>
#include <juce_graphics/juce_graphics.h>
#include <vector>

// Every built-in skin image: its resource file name, its pixel size, the
// frames it holds (for the gallery's grid) and the painter that draws it
// into a transparent image of that size.
struct SkinFrameGrid
{
    int count = 1;
    int width = 0, height = 0;  // one frame; 0: the whole image
    int pitchX = 0, pitchY = 0; // distance between frames
    int originX = 0, originY = 0;
};

struct SkinImageSpec
{
    juce::String fileName;
    int width = 0, height = 0;
    SkinFrameGrid frames;
    std::function<void (juce::Graphics&)> paint;
    std::vector<juce::Rectangle<int>> areas{}; // the parts that are drawn, where not the whole
};

const std::vector<SkinImageSpec>& skinImageSpecs();

juce::Image renderSkinImage (const SkinImageSpec& spec);

// The painters, by family.
void addControlImages (std::vector<SkinImageSpec>& specs);
void addKeyboardImages (std::vector<SkinImageSpec>& specs);
void addPanelImages (std::vector<SkinImageSpec>& specs);
void addLibraryImages (std::vector<SkinImageSpec>& specs);
void addSetupImages (std::vector<SkinImageSpec>& specs);
void addSequencerImages (std::vector<SkinImageSpec>& specs);
