#pragma once

// What the library window's tests share: a processor on a bus without
// devices, records that tell themselves apart, the default library file,
// and reading and answering the panels' popups.
#include "LibraryTestSupport.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "library/DefaultLibrary.h"
#include "library/StsFile.h"
#include "library/TextInputCont.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace vorlix::test
{
// A processor whose link has no MIDI device: the factory banks in its
// holders, the default program in the edit buffer.
struct LibraryRig
{
    VirtualMidiBus bus;
    VorlixAudioProcessor processor{PluginKind::control, bus.createBackend()};

    MidiCntrState& link() { return processor.synthLink; }

    juce::MemoryBlock editBuffer()
    {
        const auto store = link().lockStore();
        return store->hostPrograms->copyEditBuffer();
    }

    juce::MemoryBlock hostSlot (int n)
    {
        const auto store = link().lockStore();
        return store->hostPrograms->readSlot (n);
    }

    juce::String hostName (int n)
    {
        const auto store = link().lockStore();
        return store->hostPrograms->getProgramName (n);
    }

    void setEditBuffer (const juce::MemoryBlock& image)
    {
        const auto store = link().lockStore();
        store->hostPrograms->setEditBufferBytes (
            ByteArray (static_cast<const juce::uint8*> (image.getData()), (int)image.getSize()));
    }
};

// A record that says which it is, with a readable name and a category.
inline juce::MemoryBlock namedRecord (int tag, const juce::String& name, int category)
{
    auto image = taggedImage (tag);
    const auto codes = ProgramImage::encodeName (name);
    for (int i = 0; i < ProgramImage::nameLength; ++i)
        image.set (ProgramImage::nameOffset + i, codes[(size_t)i]);
    image.set (ProgramImage::categoryOffset, (juce::uint8)category);
    return blockOf (image);
}

inline juce::MemoryBlock recordBlock (std::initializer_list<juce::MemoryBlock> records)
{
    juce::MemoryBlock block;
    for (const auto& r : records)
        block.append (r.getData(), r.getSize());
    return block;
}

inline juce::MemoryBlock libraryFileBytes (const juce::MemoryBlock& records)
{
    juce::MemoryBlock file;
    file.append ("PX______Libr>", 13);
    file.append (records.getData(), records.getSize());
    file.append ("<PX______Libr", 13);
    return file;
}

// The three records of the default library every library test starts from.
inline juce::MemoryBlock defaultRecords()
{
    return recordBlock (
        {namedRecord (1, "Warm Pad", 2), namedRecord (2, "Fat Bass", 9), namedRecord (3, "Glass Bell", 19)});
}

inline juce::File writeDefaultLibrary (const juce::MemoryBlock& bytes)
{
    const auto file = defaultLibraryPath();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

inline juce::MemoryBlock fileContent (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// What a question popup shows: its title and its visible buttons' captions.
struct PopupView
{
    bool shown = false;
    juce::String title;
    juce::StringArray buttons; // OK, NO, Cancel order, visible ones only
    int messageId = -1;

    static PopupView of (const TextInputCont* popup)
    {
        PopupView view;
        if (popup == nullptr || !popup->isVisible())
            return view;
        view.shown = true;
        view.title = popup->titleLabel.getText();
        view.messageId = popup->messageId;
        for (const auto* b : {&popup->okButton, &popup->noButton, &popup->cancelButton})
            if (b->isVisible())
                view.buttons.add (b->caption);
        return view;
    }

    // A notice: a lone NO button captioned "OK", message id 0.
    bool isNotice() const { return shown && messageId == 0 && buttons == juce::StringArray ("OK"); }
};

// Presses the popup's button of that caption (as the user would).
inline void answer (TextInputCont* popup, const juce::String& caption)
{
    ASSERT_NE (popup, nullptr);
    for (auto* b : {&popup->okButton, &popup->noButton, &popup->cancelButton})
        if (b->isVisible() && b->caption == caption)
        {
            mouseDown (*b, 10.0f, 10.0f);
            return;
        }
    FAIL() << "no button " << caption << " on \"" << popup->titleLabel.getText() << "\"";
}
} // namespace vorlix::test
