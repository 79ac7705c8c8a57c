#pragma once

#include <juce_core/juce_core.h>

// The name of program bank 0-31 (0-15 user, 16-31 factory): "U-1"/"F-A" in
// the short form, "USER 1"/"FACTORY A" or "User 1"/"Factory A" in the long
// forms. Banks outside 0-31 have no name.
juce::String bankName (int bank, bool longForm, bool upperCase);
