#pragma once

#include "sequencer/SqpLane.h"
#include "sequencer/Sqp_Vel_Slider.h"

// The velocity lane: the selected track's velocity bars.
class Sqp_Vel_Container : public SqpLane<Sqp_Vel_Slider>
{
public:
    using SqpLane::SqpLane;
};
