// Entry of the instrument deliverable: the shared processor in its instrument kind.
#include "core/VorlixAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlixAudioProcessor (PluginKind::instrument);
}
