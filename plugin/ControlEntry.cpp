// Entry of the effect deliverable: the shared processor in its control kind.
#include "core/VorlixAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlixAudioProcessor (PluginKind::control);
}
