// Pictures of the bank manager's overlays at the lowest editor size (the
// panels are 1000 x 456 below the top bar): the banks panel on a factory
// bank and on a category, the write dialog with its rename box open, and the
// program search over the editor page with a few matches. The panels do not
// zoom; z050 draws the same scene at half scale.
#include "../Gallery.h"
#include "controls/StsResor.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "library/BankComp.h"
#include "library/ContainerClass.h"
#include "library/WriteSnd.h"

#include <algorithm>
#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int editorWidth = 1000, editorHeight = 500;
constexpr int topBarHeight = 24, panelHeight = 456;
constexpr int factoryBankOne = 16;

juce::Image render (juce::Component& scene, float zoom)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float)scene.getWidth() * zoom)),
                       juce::jmax (1, juce::roundToInt ((float)scene.getHeight() * zoom)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    scene.paintEntireComponent (g, true);
    return image;
}

void addForZooms (std::vector<GalleryPicture>& pictures, const juce::String& stem,
                  const std::function<juce::Image (float)>& draw)
{
    for (const auto zoom : {1.0f, 0.5f})
        pictures.push_back ({stem + "_" + galleryZoomSuffix (zoom) + ".png", [draw, zoom] { return draw (zoom); }});
}

// A processor on a bus without devices with the factory content in its
// banks, whatever other pictures left in the gallery's bank-data file.
struct Store
{
    Store()
    {
        auto& link = processor.synthLink;
        const auto store = link.lockStore();
        for (int bank = 0; bank < MidiCntrState::numBanks; ++bank)
            store->bankHolders[bank]->copyFactoryBank (bank % MidiCntrState::slotsPerBank);
    }

    VirtualMidiBus bus;
    VorlixAudioProcessor processor{PluginKind::instrument, bus.createBackend()};
};

// The most common category of the user banks, so its list is long.
int busiestCategory (VorlixAudioProcessor& processor)
{
    std::array<int, BankComp::numCategories> counts{};
    auto& link = processor.synthLink;
    const auto store = link.lockStore();
    for (int bank = 0; bank < 16; ++bank)
        for (int program = 0; program < 16; ++program)
            if (const auto c = store->bankHolders[bank]->getCategory (program); c > 0 && c < BankComp::numCategories)
                ++counts[(size_t)c];
    return (int)(std::max_element (counts.begin(), counts.end()) - counts.begin());
}

// The editor's page behind the overlays: its envelope group and the panel
// tile, as far as they reach.
struct EditorBackdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        const auto tile = StsResor::loadImage ("skin_panel_tile.png");
        for (int y = 0; y < getHeight(); y += tile.getHeight())
            for (int x = 0; x < getWidth(); x += tile.getWidth())
                g.drawImageAt (tile, x, y);
        g.drawImageAt (StsResor::loadImage ("skin_group_envelopes.png"), 0, 140);
    }
};

juce::Image banksPanelPicture (bool onCategory, float zoom)
{
    Store store;
    EditorBackdrop editor;
    editor.setSize (editorWidth, editorHeight);
    BankComp panel (&store.processor);
    editor.addAndMakeVisible (panel);
    panel.layoutChildren (0, topBarHeight, editorWidth, panelHeight);
    panel.useLoadedDataSwitch->state = true;
    panel.showBank (factoryBankOne, 3);
    if (onCategory)
    {
        panel.programGrid->fillRows (StsGrid::categoryMode, busiestCategory (store.processor));
        panel.programGrid->setFirstVisibleRow (2);
        panel.programGrid->selectedRow = 4;
    }
    return render (editor, zoom);
}

juce::Image writeDialogPicture (bool renaming, float zoom)
{
    Store store;
    juce::String name;
    int category;
    {
        auto& link = store.processor.synthLink;
        const auto store = link.lockStore();
        name = store->hostPrograms->getEditBufferName();
        category = store->hostPrograms->getEditBufferCategory();
    }
    EditorBackdrop editor;
    editor.setSize (editorWidth, editorHeight);
    WriteSnd dialog (&store.processor, 2, 6, name, category);
    editor.addAndMakeVisible (dialog);
    dialog.showBank (2, 6);
    dialog.layoutChildren (0, topBarHeight, editorWidth, panelHeight);
    dialog.setCategory (2);
    if (renaming)
    {
        dialog.openRenameBox (dialog.slotDisplay->getName());
        dialog.renameBox->nameEditor->setText ("Warm Pad Layer", true);
    }
    else
    {
        dialog.applyName ("Warm Pad Layer");
        dialog.programGrid->selectRow (9); // the target moved to U-3 10
    }
    return render (editor, zoom);
}

juce::Image searchPicture (float zoom)
{
    Store store;
    EditorBackdrop editor;
    editor.setSize (editorWidth, 700);
    ContainerClass overlay (&store.processor);
    editor.addAndMakeVisible (overlay);
    overlay.setBounds (editor.getLocalBounds());
    overlay.prepareToOpen();
    // The first letter of a name that several programs share, then one down.
    const auto first = overlay.getEntries()[200];
    overlay.searchByName (first.substring (0, 1));
    overlay.moveSelection (1);
    overlay.moveSelection (1);
    return render (editor, zoom);
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        addForZooms (pictures, "banks_panel_factory_bank", [] (float z) { return banksPanelPicture (false, z); });
        addForZooms (pictures, "banks_panel_category", [] (float z) { return banksPanelPicture (true, z); });
        addForZooms (pictures, "write_dialog", [] (float z) { return writeDialogPicture (false, z); });
        addForZooms (pictures, "write_dialog_renaming", [] (float z) { return writeDialogPicture (true, z); });
        addForZooms (pictures, "program_search", searchPicture);
    });
} // namespace
