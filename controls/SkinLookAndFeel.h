#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's default look with "Arial" (and JUCE's own default sans-serif face)
// served from the built-in Liberation Sans, which has Arial's metrics, so
// that every caption renders the same on any machine, with or without
// system fonts.
//
// Shared through juce::SharedResourcePointer: the one instance makes itself
// JUCE's default look while it exists and steps back when the last holder
// releases it.
class SkinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SkinLookAndFeel();
    ~SkinLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    // Menus shown in this look (the text boxes' own) leave no picture
    // behind when they close.
    void preparePopupMenuWindow (juce::Component& window) override;

    // The built-in faces, created once per process.
    static juce::Typeface::Ptr getRegularTypeface();
    static juce::Typeface::Ptr getBoldTypeface();

    // True for the names that the built-in faces stand in for.
    static bool isMappedName (const juce::String& typefaceName);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinLookAndFeel)
};
