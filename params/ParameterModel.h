#pragma once

#include "params/ParameterTable.h"

#include <array>

// The fills of the ParameterTable and the maps between parameter ids, host
// parameter numbers and NRPN numbers. The processor and the synth link hold
// the tables as members and call these once while they are built; afterwards
// the tables are read without a lock.
namespace ParameterModel
{
// Ids 0-230: the 136 front-panel parameters, the 20 name characters, the
// category and the vacant entries, every column. Touches no other id.
void initPanelParameters (ParameterTable& table);

// Ids 231-952 (the sequence, every column) and 1000-1004 (shortName,
// minValue, maxValue). Touches nothing else.
void initSequencerParameters (ParameterTable& table);

// Host parameter numbers <-> parameter ids.
constexpr int numHostParameters = 862;
using HostToParameter = std::array<juce::uint16, numHostParameters>;
using ParameterToHost = std::array<juce::uint16, ParameterTable::size>;

// The parameterToHost entry of an id that the host does not see. 0 is a real
// host number (BANK), so it cannot serve.
constexpr juce::uint16 noHostNumber = 0xffff;

// Fills hostToParameter completely and parameterToHost for all 1200 ids,
// with noHostNumber for the ids that the host does not see.
void initHostParameterMap (HostToParameter& hostToParameter, ParameterToHost& parameterToHost);

// Whether id (any int) has a host number.
bool isHostVisible (const ParameterToHost& parameterToHost, int id) noexcept;

// Parameter ids <-> NRPN numbers.
constexpr int numNrpnIds = 1004;     // ids 0-1003
constexpr int numNrpnNumbers = 1000; // numbers 0-999
constexpr juce::int16 none = -1;     // no number, or no parameter; 0 is a valid id and number
constexpr int sequencerPlayNrpn = 4198;
constexpr int sequencerRecNrpn = 4199;
using NrpnOfParameter = std::array<juce::int16, numNrpnIds>;
using ParameterOfNrpn = std::array<juce::int16, numNrpnNumbers>;

// Fills both tables completely: the number each id is sent as, and the id an
// incoming number below 1000 changes (the last id that sends it).
void initNrpnMap (NrpnOfParameter& nrpnOfParameter, ParameterOfNrpn& parameterOfNrpn);
} // namespace ParameterModel
