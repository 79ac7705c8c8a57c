/*
 * Routes requests for Arial to two typefaces loaded from the program's embedded data, and installs
 * itself as JUCE's default look. JUCE asks getTypefaceForFont for a face; mapped names get the
 * regular or bold one, while other names, or a face that failed to load, go on to the stock look.
 * The faces are function statics, so they outlast the object that serves them.
 */
#include "controls/SkinLookAndFeel.h"

#include "controls/PopupLookAndFeel.h"

#include <SkinData.h>
#include <cstring>

namespace
{
juce::Typeface::Ptr createTypeface (const char* fileName)
{
    for (int i = 0; i < SkinData::namedResourceListSize; ++i)
    {
        // The two resource arrays share their index: the position of the file name also finds the
        // resource name. The match is exact, case included.
        if (std::strcmp (SkinData::originalFilenames[i], fileName) != 0)
            continue;
        int size = 0;
        if (const auto* data = SkinData::getNamedResource (SkinData::namedResourceList[i], size))
            return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
    }
    return nullptr;
}
} // namespace

SkinLookAndFeel::SkinLookAndFeel()
{
    // Fonts resolved before this look existed keep their system face otherwise.
    juce::Typeface::clearTypefaceCache();
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

SkinLookAndFeel::~SkinLookAndFeel()
{
    // Another look may have become the default since; it is then left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Drops cached faces picked by this look, so later fonts are resolved by the look that
    // follows.
    juce::Typeface::clearTypefaceCache();
}

void SkinLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    LookAndFeel_V4::preparePopupMenuWindow (window);
    repaintUnderWhenClosed (window);
}

bool SkinLookAndFeel::isMappedName (const juce::String& typefaceName)
{
    return typefaceName.equalsIgnoreCase ("Arial") || typefaceName == juce::Font::getDefaultSansSerifFontName();
}

juce::Typeface::Ptr SkinLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (isMappedName (font.getTypefaceName()))
        if (auto face = font.isBold() ? getBoldTypeface() : getRegularTypeface())
            return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Typeface::Ptr SkinLookAndFeel::getRegularTypeface()
{
    // A failed load is kept too: the null stays for the life of the process and the caller falls
    // back each time.
    static const juce::Typeface::Ptr face = createTypeface ("LiberationSans-Regular.ttf");
    return face;
}

juce::Typeface::Ptr SkinLookAndFeel::getBoldTypeface()
{
    static const juce::Typeface::Ptr face = createTypeface ("LiberationSans-Bold.ttf");
    return face;
}
