/*
 * Makes the hand cursor from a skin image, or the normal cursor when the image is not valid.
 */
#include "sequencer/HandCursor.h"

#include "controls/StsResor.h"

juce::MouseCursor makeHandCursor()
{
    constexpr int hotspot = 8; // the palm's centre
    const auto image = StsResor::loadImage ("skin_seq_hand_cursor.png");
    if (!image.isValid())
        return juce::MouseCursor::NormalCursor;
    return juce::MouseCursor (image, hotspot, hotspot);
}
