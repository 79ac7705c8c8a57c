#pragma once

#include <array>

namespace ParameterModel
{
// One named front-panel parameter, as the front panel defines it.
struct PanelParameter
{
    int id;
    const char* shortName;
    const char* longName;
    int group;
    int section;
    int minValue;
    int maxValue;
    int x;
    int y;
    int width;
    int height;
    int controlType;
    int valueFormat;
    int nrpn; // -1: none
};

constexpr int numPanelParameters = 136;

// The named front-panel parameters in ascending id.
extern const std::array<PanelParameter, numPanelParameters> panelParameters;
} // namespace ParameterModel
