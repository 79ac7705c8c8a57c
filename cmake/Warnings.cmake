# The warnings this project's own code is compiled with: all of -Wall and
# -Wextra, and a virtual function overridden without saying so. The product
# (the library and the plug-ins' entries) stops on a warning; tests, tools
# and benchmarks show theirs. JUCE's modules and the VST2 interface are
# included as system headers (JuceLibrary.cmake), so what they warn about
# is theirs and is not shown; JUCE's own sources compile with the
# compiler's default warnings.
set(VORLIX_WARNINGS -Wall -Wextra -Wsuggest-override)
set(VORLIX_WARNINGS_AS_ERRORS ${VORLIX_WARNINGS} -Werror)
