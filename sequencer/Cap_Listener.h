#pragma once

// Told of a press on a caption box, with the caption's id.
class Cap_Listener
{
public:
    virtual ~Cap_Listener() = default;
    virtual void captionClicked (int captionId) = 0;
};
