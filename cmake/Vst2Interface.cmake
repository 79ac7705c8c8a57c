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

# Some opcodes of the public VST 2.4 interface are left unnumbered by fst
# (FST_*_OPCODE_UNKNOWN, which counts from 100000): JUCE's wrapper would
# answer none of them and never reach the host with them. The generated copy
# gives each its standard number. A later fst that numbers one itself must
# give it that number, and no other opcode of its kind may take the number:
# either difference stops the configure.
#   kind: EFFECT (the plug-in's dispatcher) or HOST (audioMaster calls).
function(vorlix_fst_number text_var kind name number)
    set(text "${${text_var}}")
    string(REGEX MATCH "FST_${kind}_OPCODE(_EXPERIMENTAL)?\\( *${name} *, *([0-9]+) *\\)" numbered "${text}")
    if(numbered)
        if(NOT CMAKE_MATCH_2 EQUAL number)
            message(FATAL_ERROR "fst.h numbers opcode ${name} ${CMAKE_MATCH_2}; the VST 2.4 interface numbers it ${number}")
        endif()
        return()
    endif()
    string(REGEX MATCH "FST_${kind}_OPCODE(_EXPERIMENTAL)?\\( *([A-Za-z0-9_]+) *, *${number} *\\)" taken "${text}")
    if(taken)
        message(FATAL_ERROR "fst.h gives number ${number} to opcode ${CMAKE_MATCH_2}; the VST 2.4 interface gives it to ${name}")
    endif()
    set(unknown "FST_${kind}_OPCODE_UNKNOWN(${name})")
    string(FIND "${text}" "${unknown}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "fst.h no longer declares opcode ${name}: check its name and number by hand")
    endif()
    string(REPLACE "${unknown}" "FST_${kind}_OPCODE(${name}, ${number})" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(vorlix_generate_vst2_interface out_folder)
    find_path(FST_INCLUDE_DIR fst.h PATH_SUFFIXES pluginterfaces/fst REQUIRED
              DOC "folder holding fst.h (Debian package fst-dev)")
    file(READ "${FST_INCLUDE_DIR}/fst.h" fst_text)

    vorlix_fst_resize(fst_text "t_fstSpeakerProperties speakers[];"
        "t_fstSpeakerProperties speakers[8]; /* sized as the hosts that allocate it expect */")
    vorlix_fst_resize(fst_text "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
        "  char shortLabel[8];\n  char future[48]; /* reserved: hosts allocate it */\n} FST_UNKNOWN(t_fstPinProperties);")

    # The standard numbers (plug-in opcodes eff*, host opcodes audioMaster*).
    foreach(opcode
            EFFECT:SetBypass:44 EFFECT:VendorSpecific:50 EFFECT:GetTailSize:52 EFFECT:KeysRequired:57
            EFFECT:GetNumMidiInputChannels:78 EFFECT:GetNumMidiOutputChannels:79
            HOST:IOChanged:13 HOST:VendorSpecific:35 HOST:UpdateDisplay:42)
        string(REPLACE ":" ";" parts "${opcode}")
        list(GET parts 0 kind)
        list(GET parts 1 name)
        list(GET parts 2 number)
        vorlix_fst_number(fst_text ${kind} ${name} ${number})
    endforeach()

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
