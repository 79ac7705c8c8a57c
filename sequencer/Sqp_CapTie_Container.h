#pragma once

#include "sequencer/SqpLane.h"
#include "sequencer/Sqp_Tie_Caption.h"

// The tie lane: "ON" on the selected track's tied steps.
class Sqp_CapTie_Container : public SqpLane<Sqp_Tie_Caption>
{
public:
    using SqpLane::SqpLane;
};
