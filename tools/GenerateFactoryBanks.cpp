// Writes the factory bank image to the file given on the command line.
#include "tools/FactoryBankGenerator.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output file>\n";
        return 2;
    }
    const auto image = FactoryBankGenerator::generate();
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (!target.replaceWithData (image.getData(), image.getSize()))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << image.getSize() << " bytes to " << target.getFullPathName() << "\n";
    return 0;
}
