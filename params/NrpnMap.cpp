#include "params/PanelParameters.h"
#include "params/ParameterModel.h"

namespace ParameterModel
{
namespace
{
struct IdAndNumber
{
    int id;
    int number;
};

// Two vacant entries that the synthesizer still sends and accepts.
constexpr std::array<IdAndNumber, 2> vacantEntriesWithNrpn{{{17, 5}, {18, 4}}};

constexpr int sequenceLengthNrpn = 171;

// The sequence bytes in three runs, each sent as id minus a distance. The
// second run reuses numbers of the first: the synthesizer's numbering.
struct SequenceRun
{
    int firstId;
    int lastId;
    int distance;
};
constexpr std::array<SequenceRun, 3> sequenceRuns{{{233, 696, 60}, {697, 824, 130}, {825, 952, 188}}};
} // namespace

void initNrpnMap (NrpnOfParameter& nrpnOfParameter, ParameterOfNrpn& parameterOfNrpn)
{
    nrpnOfParameter.fill (none);
    for (const auto& p : panelParameters)
        nrpnOfParameter[(size_t)p.id] = (juce::int16)p.nrpn;
    for (const auto& v : vacantEntriesWithNrpn)
        nrpnOfParameter[(size_t)v.id] = (juce::int16)v.number;

    nrpnOfParameter[(size_t)ParameterId::sequenceLength] = sequenceLengthNrpn;
    for (const auto& run : sequenceRuns)
        for (int id = run.firstId; id <= run.lastId; ++id)
            nrpnOfParameter[(size_t)id] = (juce::int16) (id - run.distance);

    nrpnOfParameter[(size_t)ParameterId::sequencerPlay] = sequencerPlayNrpn;
    nrpnOfParameter[(size_t)ParameterId::sequencerRec] = sequencerRecNrpn;

    // Where two ids send one number, an incoming number changes the later id.
    parameterOfNrpn.fill (none);
    for (int id = 0; id < numNrpnIds; ++id)
    {
        const int n = nrpnOfParameter[(size_t)id];
        if (n >= 0 && n < numNrpnNumbers)
            parameterOfNrpn[(size_t)n] = (juce::int16)id;
    }
}
} // namespace ParameterModel
