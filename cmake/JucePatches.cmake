# Our fixes to JUCE (cmake/patches/) must be in an upstream checkout before it is built: the
# processor overrides what they add to JUCE's classes, so without them the build would fail far
# from the cause. scripts/patch-juce applies them.
#
# Also runs as a script: cmake -DJUCE_DIR=/path/to/JUCE -P cmake/JucePatches.cmake

function(vornik_require_juce_patches juceDir)
    find_program(VORNIK_PATCH_PROGRAM patch)
    if(NOT VORNIK_PATCH_PROGRAM)
        message(FATAL_ERROR "patch(1) is needed to check ${juceDir} for our fixes to JUCE")
    endif()
    file(GLOB fixes "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/*.patch")
    foreach(fix IN LISTS fixes)
        # The patches name Debian's layout: four leading parts to strip for a checkout.
        execute_process(COMMAND "${VORNIK_PATCH_PROGRAM}" -p4 -F 0 -R -s -f --dry-run -d "${juceDir}" -i "${fix}"
                        RESULT_VARIABLE notIn OUTPUT_QUIET ERROR_QUIET)
        if(NOT notIn EQUAL 0)
            get_filename_component(name "${fix}" NAME)
            message(FATAL_ERROR "${juceDir} lacks our fix ${name}: run scripts/patch-juce ${juceDir}")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vornik_require_juce_patches("${JUCE_DIR}")
    message(STATUS "${JUCE_DIR} has our fixes to JUCE")
endif()
