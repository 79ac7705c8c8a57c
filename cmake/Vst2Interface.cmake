# Maps the system's free VST2 interface headers (Debian's fst-dev) onto the
# include layout that JUCE's VST2 wrapper and VST2 hosting code expect:
#   <folder>/pluginterfaces/vst2.x/aeffect.h and aeffectx.h
#
# Two structs are declared smaller than the code on either side of the
# interface uses them; the generated copy gives them their full size and
# changes nothing else that compiles (it leaves out fst's #warning notes,
# see below). Nothing of fst is committed to this tree.
#  - VstSpeakerArrangement::speakers is a flexible array, while JUCE's hosting
#    code allocates and fills the struct as if it held 8 speakers: the heap
#    overruns whenever juce::VSTPluginFormat creates an instance.
#  - VstPinProperties ends at shortLabel, while hosts allocate 48 reserved
#    bytes after it and JUCE's wrapper writes a 9th byte (the terminator of
#    an 8-character label such as "Output L") past shortLabel.
function(vorlix_fst_resize text_var from to)
    string(FIND "${${text_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "fst.h no longer declares '${from}': check this struct's size by hand")
    endif()
    string(REPLACE "${from}" "${to}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

function(vorlix_generate_vst2_interface out_folder)
    find_path(FST_INCLUDE_DIR fst.h PATH_SUFFIXES pluginterfaces/fst REQUIRED
              DOC "folder holding fst.h (Debian package fst-dev)")
    file(READ "${FST_INCLUDE_DIR}/fst.h" fst_text)

    vorlix_fst_resize(fst_text "t_fstSpeakerProperties speakers[];"
        "t_fstSpeakerProperties speakers[8]; /* sized as the hosts that allocate it expect */")
    vorlix_fst_resize(fst_text "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
        "  char shortLabel[8];\n  char future[48]; /* reserved: hosts allocate it */\n} FST_UNKNOWN(t_fstPinProperties);")

    # fst's notes to its own developers, shown at every build that includes
    # it (#warning, which GCC shows even from a system header, and its
    # undocumented names marked deprecated, which JUCE's VST2 code uses):
    # the copy leaves out the first, the wrappers ask fst for no second.
    string(REGEX REPLACE "\n# *warning [^\n]*" "\n" fst_text "${fst_text}")

    set(dir "${out_folder}/pluginterfaces/vst2.x")
    file(MAKE_DIRECTORY "${dir}")
    # configure_file(COPYONLY) rewrites only on change, so reconfiguring never
    # forces a rebuild of everything that includes these headers.
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fst_sized.h.tmp" "${fst_text}")
    configure_file("${CMAKE_CURRENT_BINARY_DIR}/fst_sized.h.tmp" "${dir}/fst_sized.h" COPYONLY)
    set(wrapper "#pragma once\n#ifndef FST2VST\n #define FST2VST 1\n#endif\n#ifndef FST_DONT_DEPRECATE_UNKNOWN\n #define FST_DONT_DEPRECATE_UNKNOWN 1\n#endif\n#include \"fst_sized.h\"\n")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fst_wrapper.h.tmp" "${wrapper}")
    foreach(header aeffect.h aeffectx.h)
        configure_file("${CMAKE_CURRENT_BINARY_DIR}/fst_wrapper.h.tmp" "${dir}/${header}" COPYONLY)
    endforeach()
endfunction()
