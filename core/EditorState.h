#pragma once

// What the editor keeps of itself from one opening to the next. The synth
// link holds it (MidiCntrState::editorState), as it outlives every editor of
// its instance. Message thread, except displayArea: written and read under
// the link's store lock, with the settings that size the window from it.
struct EditorState
{
    // The user area of the display the editor opened on last.
    struct DisplayArea
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // The keyboard strip is shown in full (KEYS), else collapsed.
    bool keyboardShown = false;
    DisplayArea displayArea;
    float keyboardScale = 1.0f;
    // Set once the first editor has set itself up, and kept when it closes:
    // until then a resize of the editor neither lays it out nor stores its
    // sizes in the settings.
    bool editorOpen = false;
};
