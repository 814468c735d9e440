# vornik_hosting: JUCE built once more with plug-in hosting on (VST3 and LV2), for the programs
# that load the built plug-ins as a host does (the host check, the peer benchmark). The plug-in's
# own shared code must not contain hosting, so this is a build of its own, holding the
# processor's sources too for in-process comparison.

add_library(vornik_hosting STATIC)
vornik_own_sources(vornik_hosting ${VORNIK_PLUGIN_SOURCES})
vornik_embed_resource(vornik_hosting "${CMAKE_SOURCE_DIR}/resources/knob.png" knobPng)
target_include_directories(vornik_hosting PUBLIC "${CMAKE_SOURCE_DIR}/plugin")
target_compile_definitions(vornik_hosting PUBLIC
    ${VORNIK_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_STANDALONE_APPLICATION=1 JUCE_MODAL_LOOPS_PERMITTED=1)
# JUCE's modules carry their sources to whatever links them: linked privately, they are compiled
# here once; the programs that use this library take its headers and settings through
# vornik_link_hosting.
target_link_libraries(vornik_hosting
    PRIVATE juce::juce_audio_processors juce::juce_audio_utils
    PUBLIC juce::juce_recommended_config_flags vornik_parameters vornik_dsp vornik_util)

# vornik_link_hosting (<target>): a program that loads the built plug-ins through this library.
function(vornik_link_hosting target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:vornik_hosting,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:vornik_hosting,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE vornik_hosting juce::pkgconfig_JUCE_IMG_LINUX_DEPS X11 ${CMAKE_DL_LIBS})
endfunction()
if(TARGET PkgConfig::VORNIK_CODECS)
    target_link_libraries(vornik_hosting PUBLIC PkgConfig::VORNIK_CODECS)
endif()
