# JUCE's modules are compiled once into one static library that the product
# code, both plug-ins, the tests and the tools share; linking the module
# targets directly into every target would compile JUCE once per target.
set(VORLIX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_processors)

add_library(vorlix_juce STATIC)
foreach(module IN LISTS VORLIX_JUCE_MODULES)
    target_link_libraries(vorlix_juce PRIVATE juce::${module})
endforeach()
target_compile_options(vorlix_juce PRIVATE ${VORLIX_ACROSS_VST2_OPTIONS}) # JUCE's VST2 hosting
# JUCE links libpng and libjpeg itself only into targets it creates.
target_link_libraries(vorlix_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# JUCE's optimisation flags (-O3 in Release), except where the sanitizer
# settings choose their own.
if(NOT VORLIX_SANITIZED)
    target_link_libraries(vorlix_juce PUBLIC juce::juce_recommended_config_flags)
endif()
# In the fuzz build JUCE's own code keeps its edge coverage but does not trace
# its comparisons: its string and path handling (every file name is built
# anew at each use) would otherwise cost more than the parsers under test.
if(VORLIX_FUZZ)
    target_compile_options(vorlix_juce PRIVATE ${VORLIX_FUZZ_COVERAGE_OPTIONS} -fno-sanitize-coverage=trace-cmp)
endif()

# What a translation unit that includes JUCE's headers must see, exactly as
# the modules were compiled with it.
set(vorlix_juce_definitions
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    LINUX=1
    # JUCE's plug-in targets say it themselves (VORLIX_JUCE_PLUGIN, see
    # plugin/): a second, different definition would be a redefinition.
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VORLIX_JUCE_PLUGIN>>>:JUCE_STANDALONE_APPLICATION=0>
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_VST=1      # the test host loads the built plug-ins through it
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_VST3_CAN_REPLACE_VST2=0)
foreach(module IN LISTS VORLIX_JUCE_MODULES)
    list(APPEND vorlix_juce_definitions JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(vorlix_juce PUBLIC ${vorlix_juce_definitions})

get_target_property(vorlix_juce_module_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
target_include_directories(vorlix_juce SYSTEM PUBLIC "${vorlix_juce_module_path}" "${VORLIX_VST2_FOLDER}")
