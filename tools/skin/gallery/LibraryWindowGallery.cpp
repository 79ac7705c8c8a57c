// Pictures of the library window at its size of 1000 x 620: both tabs, and
// each popup over its page. The library is a few dozen records of mixed
// categories (the default library a musician would have), the preset bank
// the factory host programs. z050 draws the same window at half scale.
#include "../Gallery.h"
#include "controls/MenuRunner.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "library/DefaultLibrary.h"
#include "library/Lib_Manager_Comp.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
// The names pair by index with programCategories, 22 entries in each, so "Velvet Strings" gets 4
// and "Init Program" gets 0. The Rig loop takes its count from this table, so a name added here
// needs a category at the same position.
const char* const programNames[] = {"Velvet Strings", "Deep Sub",    "Glass Bells",  "Saw Lead",      "Warm Pad",
                                    "Organ Drawbar",  "Pluck Seq",   "Brass Stab",   "Noise Sweep",   "Arp Machine",
                                    "Choir Vox",      "Soft Keys",   "Res Bass",     "Sync Lead",     "Evolving Air",
                                    "Motion Pad",     "Bright Bass", "Percussion 1", "Harmonic Bell", "FX Riser",
                                    "Soft Lead",      "Init Program"};
const int programCategories[] = {4, 12, 19, 6, 2, 3, 21, 13, 23, 25, 18, 1, 11, 8, 15, 16, 10, 22, 20, 24, 5, 0};

// A window on a store without devices, with a default library on disk.
struct Rig
{
    // Builds the library file in memory as an opening marker, one record per name and a closing
    // marker, then puts it on disk before the window is created, so the window finds it whenever
    // it reads the path.
    Rig()
    {
        // The length 13 takes in the marker's characters and leaves out the string's terminating
        // null, which would otherwise shift the records by one byte. The closing marker is written
        // the same way.
        juce::MemoryBlock file ("PX______Libr>", 13);
        for (int i = 0; i < (int)std::size (programNames); ++i)
        {
            auto image = ProgramImage::defaultProgramBytes();
            image.set (0, (juce::uint8)i); // records differ
            const auto codes = ProgramImage::encodeName (programNames[i]);
            // All nameLength positions are overwritten, so nothing of the default program's name
            // stays behind a shorter one. The encoded name must therefore hold at least nameLength
            // codes.
            for (int k = 0; k < ProgramImage::nameLength; ++k)
                image.set (ProgramImage::nameOffset + k, codes[(size_t)k]);
            image.set (ProgramImage::categoryOffset, (juce::uint8)programCategories[i]);
            file.append (image.begin(), (size_t)image.size());
        }
        file.append ("<PX______Libr", 13);
        const auto path = defaultLibraryPath();
        // Writing a file does not create its folder, so the folder has to exist first.
        path.getParentDirectory().createDirectory();
        path.replaceWithData (file.getData(), file.getSize());

        content = std::make_unique<Lib_Manager_Comp> (&processor);
        content->setSize (Lib_Manager_Comp::contentWidth, Lib_Manager_Comp::contentHeight);
    }

    ~Rig()
    {
        // The window goes before its file does. Every Rig uses the same path, so two of them must
        // not be alive at once: the first to end would delete the other's library.
        content.reset();
        defaultLibraryPath().deleteFile();
    }

    // The order of these members matters: the processor takes its backend from the bus, and the
    // window holds a pointer to the processor, so each is destroyed before what it uses.
    VirtualMidiBus bus;
    VorlixAudioProcessor processor{PluginKind::instrument, bus.createBackend()};
    std::unique_ptr<Lib_Manager_Comp> content;
};

juce::Image render (juce::Component& c, float zoom)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)c.getWidth() * zoom),
                       juce::roundToInt ((float)c.getHeight() * zoom), true);
    juce::Graphics g (image);
    // The scale must be set before painting. At zoom 0.5 a 1000 x 620 window fills a 500 x 310
    // image, with text and lines drawn at that size instead of a full picture being shrunk.
    g.addTransform (juce::AffineTransform::scale (zoom));
    c.paintEntireComponent (g, true);
    return image;
}

// A single left click at (x, y) in the component's own coordinates. Press position and time equal
// the current ones, so it does not count as a drag.
juce::MouseEvent pressAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, y},
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                             {x, y}, now, 1, false);
}

// Calls the handler directly, without hit testing and without a matching mouseUp, so a scene shows
// what the button does on the press alone.
void press (juce::Component& c)
{
    c.mouseDown (pressAt (c, 5.0f, 5.0f));
}

// Searches direct children only and returns the first exact, case-sensitive match, or null. The
// scenes dereference the result at once, so their captions must match the page's buttons.
LibBut* buttonOf (juce::Component& page, const juce::String& caption)
{
    for (auto* child : page.getChildren())
        if (auto* b = dynamic_cast<LibBut*> (child); b != nullptr && b->caption == caption)
            return b;
    return nullptr;
}

using Scene = std::function<void (Rig&)>;

void presetBank (Rig& r)
{
    // The current program and the selected row get the same number, 3, and the scenes built on
    // this one start from that state.
    r.processor.setCurrentProgram (3);
    r.content->showPresetBankTab();
    r.content->presetBankPage()->list().selectRow (3);
}

void library (Rig& r)
{
    r.content->showLibraryTab();
    r.content->libraryPage()->list().selectRow (4);
}

void libraryFiltered (Rig& r)
{
    r.content->showLibraryTab();
    r.content->libraryPage()->categorySelected (2);
}

void appendQuestion (Rig& r)
{
    r.content->showLibraryTab();
    // The script must be in place before the press and stay alive through it, since it answers the
    // menu in the user's stead.
    MenuRunner::ScopedScript user (MenuRunner::choose ("Load From User 1"));
    press (*buttonOf (*r.content->libraryPage(), "LOAD"));
}

void renameQuestion (Rig& r)
{
    library (r);
    press (*buttonOf (*r.content->libraryPage(), "RENAME"));
}

void deleteQuestion (Rig& r)
{
    // Starts from the library scene so that row 4 is already selected when the button is pressed.
    library (r);
    press (*buttonOf (*r.content->libraryPage(), "DELETE"));
}

void notice (Rig& r)
{
    r.content->showLibraryTab();
    r.content->libraryPage()->showNotice ("Not a library or bank file: notes.txt");
}

void setCurrent (Rig& r)
{
    presetBank (r);
    press (*buttonOf (*r.content->presetBankPage(), "SET CURRENT"));
}

void presetRename (Rig& r)
{
    presetBank (r);
    press (*buttonOf (*r.content->presetBankPage(), "RENAME"));
}

void addPicture (std::vector<GalleryPicture>& pictures, const juce::String& stem, Scene scene)
{
    // The scene and zoom are captured by value because the drawing function runs after this call
    // has returned. Each picture builds its own Rig, so a popup or selection from one never shows
    // in another.
    for (const auto zoom : {1.0f, 0.5f})
        pictures.push_back ({stem + "_" + galleryZoomSuffix (zoom) + ".png", [scene, zoom]
                             {
                                 Rig rig;
                                 scene (rig);
                                 return render (*rig.content, zoom);
                             }});
}

// Nine scenes at two zooms make 18 pictures. Only their names and drawing functions are added
// here; no window is built until a function is called.
const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        addPicture (pictures, "library_window_preset_bank", presetBank);
        addPicture (pictures, "library_window_library", library);
        addPicture (pictures, "library_window_library_pads", libraryFiltered);
        addPicture (pictures, "library_popup_append", appendQuestion);
        addPicture (pictures, "library_popup_rename", renameQuestion);
        addPicture (pictures, "library_popup_delete", deleteQuestion);
        addPicture (pictures, "library_popup_notice", notice);
        addPicture (pictures, "library_popup_set_current", setCurrent);
        addPicture (pictures, "library_popup_preset_rename", presetRename);
    });
} // namespace
