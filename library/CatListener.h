#pragma once

// Told which button of the category chooser was clicked: 0-25 a category,
// 26 "All".
class CatListener
{
public:
    virtual ~CatListener() = default;
    virtual void categorySelected (int buttonIndex) = 0;
};
