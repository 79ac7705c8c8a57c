#pragma once

#include "controls/StsResor.h"

// The editor page as it will look: each group's background, captions and
// controls drawn the way the page, its groups and the controls draw them,
// from a copy of the panel layout and with sample values. For judging the
// artwork only; the editor itself draws from the parameter table.
juce::Image renderGroupMockup (int type, float zoom, const StsResor& skin, int pageWidth);
juce::Image renderPageMockup (float zoom, const StsResor& skin, int pageWidth);
juce::Rectangle<int> mockupGroupBounds (int type); // canvas units, group 20 without its width
