/*
 * Gives the embedded factory image as unsigned bytes, in place, its length asserted in debug
 * builds.
 */
#include "core/FactoryBankImage.h"

#include "FactoryData.h"

namespace FactoryBankImage
{
const juce::uint8* data() noexcept
{
    jassert (FactoryData::FactoryBankImage_binSize == size);
    return reinterpret_cast<const juce::uint8*> (FactoryData::FactoryBankImage_bin);
}
} // namespace FactoryBankImage
