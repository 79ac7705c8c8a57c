// Prints the parameter table for reading: every id 0-952 and 1000-1004 (or
// the ids first..last given on the command line) with its names, page
// group and box, range, control type, value format, NRPN and host numbers.
#include "params/ParameterModel.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
struct Model
{
    Model()
    {
        ParameterModel::initPanelParameters (table);
        ParameterModel::initSequencerParameters (table);
        ParameterModel::initHostParameterMap (hostToParameter, parameterToHost);
        ParameterModel::initNrpnMap (nrpnOfParameter, parameterOfNrpn);
    }

    ParameterTable table;
    ParameterModel::HostToParameter hostToParameter;
    ParameterModel::ParameterToHost parameterToHost;
    ParameterModel::NrpnOfParameter nrpnOfParameter;
    ParameterModel::ParameterOfNrpn parameterOfNrpn;
};

// Quoted, so that leading and trailing blanks show.
std::string quoted (const juce::String& s)
{
    return "\"" + s.toStdString() + "\"";
}

void printRow (const Model& m, int id)
{
    const auto& t = m.table;
    const auto i = (size_t)id;
    const auto nrpn = id < ParameterModel::numNrpnIds ? juce::String (m.nrpnOfParameter[i]) : juce::String ("-");
    const auto host = ParameterModel::isHostVisible (m.parameterToHost, id) ? juce::String (m.parameterToHost[i])
                                                                            : juce::String ("-");
    std::printf ("%4d  %-22s %-22s %3d %3d  %4d %6g  %4d %4d %4d %4d  %4d %4d  %5s %4s\n", id,
                 quoted (t.shortName[id]).c_str(), quoted (t.longName[i]).c_str(), t.group[i], t.section[i],
                 t.minValue[i], (double)t.maxValue[id], t.x[i], t.y[i], t.width[i], t.height[i], t.controlType[i],
                 t.valueFormat[i], nrpn.toRawUTF8(), host.toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    int first = 0, last = ParameterId::volume;
    if (argc > 1)
        first = last = std::atoi (argv[1]);
    if (argc > 2)
        last = std::atoi (argv[2]);
    if (argc > 3 || first < 0 || last >= ParameterTable::size || first > last)
    {
        std::fprintf (stderr, "usage: %s [first id [last id]]   (ids 0-%d)\n", argv[0], ParameterTable::size - 1);
        return 2;
    }

    const auto model = std::make_unique<Model>();
    std::printf ("%4s  %-22s %-22s %3s %3s  %4s %6s  %4s %4s %4s %4s  %4s %4s  %5s %4s\n", "id", "shortName",
                 "longName", "grp", "sec", "min", "max", "x", "y", "w", "h", "type", "fmt", "nrpn", "host");
    for (int id = first; id <= last; ++id)
    {
        // Past the sequence only the plug-in parameters have a meaning.
        const bool unused = id > ParameterId::lastSequencer && (id < ParameterId::bank || id > ParameterId::volume);
        if (!unused || first == last)
            printRow (*model, id);
    }
    return 0;
}
