/*
 * Painting reads fixed numbers and keeps no state; a mouse release only queues a change message,
 * which listeners receive later, when the message loop gets to it.
 */
#include "editor/AppSetBarBut.h"

namespace
{
constexpr juce::uint32 barColour = 0xff999999;
constexpr int barX = 4, barWidth = 20, barHeight = 3;
constexpr int barTops[] = {4, 10, 16};
} // namespace

AppSetBarBut::AppSetBarBut (MidiCntrState& link) : synthLink (link)
{
    setSize (size, size);
}

AppSetBarBut::~AppSetBarBut() = default;

void AppSetBarBut::mouseUp (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void AppSetBarBut::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (barColour));
    for (const auto top : barTops)
        g.fillRect (barX, top, barWidth, barHeight);
}
