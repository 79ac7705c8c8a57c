#pragma once

#include "sequencer/SqpLane.h"
#include "sequencer/Sqp_Vel_Caption.h"

// The lane of velocity numbers under the velocity bars.
class Sqp_CapVel_Container : public SqpLane<Sqp_Vel_Caption>
{
public:
    using SqpLane::SqpLane;
};
