# JUCE 8 from the module sources that scripts/setup unpacks into .deps/juce8.
#
# Debian's own JUCEConfig.cmake hard-codes /usr and imports prebuilt helpers that need a newer
# glibc than Debian 12 has, so we include JUCE's CMake utilities directly and let JUCE build its
# LV2/VST3 manifest helpers from source.

set(VORNIK_JUCE_ROOT "${CMAKE_SOURCE_DIR}/.deps/juce8" CACHE PATH "Unpacked Debian JUCE 8 tree")

file(GLOB _vornik_juce_cmake_dirs "${VORNIK_JUCE_ROOT}/usr/lib/*/cmake/JUCE-8.*")
list(LENGTH _vornik_juce_cmake_dirs _vornik_juce_count)
if(_vornik_juce_count EQUAL 0)
    message(FATAL_ERROR
        "JUCE 8 was not found under ${VORNIK_JUCE_ROOT}.\n"
        "Run scripts/setup first (it installs the Debian packages and unpacks JUCE 8).")
endif()
list(GET _vornik_juce_cmake_dirs 0 VORNIK_JUCE_CMAKE_DIR)

set(JUCE_MODULES_DIR "${VORNIK_JUCE_ROOT}/usr/share/juce/modules" CACHE INTERNAL "JUCE modules")

# Nothing we build may need juceaide on Linux; point it at /bin/false so an accidental use
# fails loudly instead of running a binary that cannot start here.
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION /bin/false)
endif()

include("${VORNIK_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${VORNIK_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

foreach(_vornik_module IN ITEMS
        juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
        juce_audio_utils juce_audio_plugin_client)
    juce_add_module("${JUCE_MODULES_DIR}/${_vornik_module}" ALIAS_NAMESPACE juce)
endforeach()
