# Our patches to JUCE (cmake/patches/) belong in an upstream checkout before it is built:
# fixes/ mends faults of JUCE's that our users would meet, features/ is what our VST3 relies on
# to keep the audio thread free of locks and copies. scripts/patch-juce applies them. The
# processor builds without them (it tests JUCE_AUDIO_PROCESSOR_HAS_AUDIO_THREAD_PARAMETERS), so
# VORNIK_ALLOW_UNPATCHED_JUCE builds anyway, saying what each missing patch loses.
#
# Also runs as a script: cmake -DJUCE_DIR=/path/to/JUCE [-DALLOW_UNPATCHED=ON] -P cmake/JucePatches.cmake

# The first line after a patch's title that says what goes wrong without it.
function(_vornik_patch_loss patchFile out)
    file(STRINGS "${patchFile}" lines LIMIT_COUNT 3)
    list(GET lines 0 title)
    string(REGEX REPLACE "^# *" "" title "${title}")
    set(${out} "${title}" PARENT_SCOPE)
endfunction()

function(vornik_require_juce_patches juceDir allowUnpatched)
    find_program(VORNIK_PATCH_PROGRAM patch)
    if(NOT VORNIK_PATCH_PROGRAM)
        message(FATAL_ERROR "patch(1) is needed to check ${juceDir} for our patches to JUCE")
    endif()
    file(GLOB fixes "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/fixes/*.patch")
    file(GLOB features "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/features/*.patch")
    set(missing)
    foreach(patchFile IN LISTS fixes features)
        # The patches name Debian's layout: four leading parts to strip for a checkout.
        execute_process(COMMAND "${VORNIK_PATCH_PROGRAM}" -p4 -F 0 -R -s -f --dry-run -d "${juceDir}" -i "${patchFile}"
                        RESULT_VARIABLE notIn OUTPUT_QUIET ERROR_QUIET)
        if(NOT notIn EQUAL 0)
            list(APPEND missing "${patchFile}")
        endif()
    endforeach()
    if(NOT missing)
        return()
    endif()
    set(report "")
    foreach(patchFile IN LISTS missing)
        get_filename_component(name "${patchFile}" NAME)
        _vornik_patch_loss("${patchFile}" loss)
        string(APPEND report "\n  ${name}: ${loss}")
    endforeach()
    if(allowUnpatched)
        message(WARNING "${juceDir} lacks our patches to JUCE; this build keeps JUCE's behaviour:${report}")
    else()
        message(FATAL_ERROR "${juceDir} lacks our patches to JUCE:${report}\n"
                            "Run scripts/patch-juce ${juceDir} (or build as it is with -DVORNIK_ALLOW_UNPATCHED_JUCE=ON).")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vornik_require_juce_patches("${JUCE_DIR}" "${ALLOW_UNPATCHED}")
    message(STATUS "${JUCE_DIR} has our patches to JUCE")
endif()
