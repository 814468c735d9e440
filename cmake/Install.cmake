# Where Linux hosts and users look: the plug-ins in $PREFIX/lib/vst3, $PREFIX/lib/lv2 and
# $PREFIX/lib/clap, the Standalone (as `vornik`, with a desktop entry, an icon and AppStream
# metadata) and the tools in $PREFIX/bin, manual pages, the copyright file and the changelog.
#   cmake --install build --prefix /usr/local          (DESTDIR=... stages it elsewhere)
#   make install PREFIX=/usr/local DESTDIR=...         the same through make
#   make package                                       a Debian package of it (CPack)

# Who answers for the package. A packager sets their own: -DVORNIK_PACKAGE_MAINTAINER="Name <mail>".
set(VORNIK_PACKAGE_MAINTAINER "Vornik developers <packaging@vornik.example>" CACHE STRING
    "The package's maintainer, as Debian writes a contact: Name <address>")

set(_vornik_packaging "${CMAKE_SOURCE_DIR}/packaging")
set(_vornik_generated "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_vornik_generated}")

get_target_property(_vornik_vst3_bundle Vornik_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${_vornik_vst3_bundle}" DESTINATION lib/vst3
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(TARGET Vornik_LV2)
    install(TARGETS Vornik_LV2 LIBRARY DESTINATION lib/lv2/Vornik.lv2)
    install(FILES "$<TARGET_FILE_DIR:Vornik_LV2>/manifest.ttl" "$<TARGET_FILE_DIR:Vornik_LV2>/vornik.ttl"
                  "$<TARGET_FILE_DIR:Vornik_LV2>/presets.ttl"
            DESTINATION lib/lv2/Vornik.lv2)
endif()
if(TARGET Vornik_CLAP)
    install(TARGETS Vornik_CLAP LIBRARY DESTINATION lib/clap)
endif()
# The VST3 factory presets where VST3 hosts look for every user's presets: share/vst3/presets,
# under the vendor's and the plug-in's names.
if(TARGET vornik_factory_presets)
    install(DIRECTORY "$<TARGET_FILE_DIR:Vornik>/Presets/VST3/" DESTINATION "share/vst3/presets/${VORNIK_COMPANY_NAME}/${VORNIK_PRODUCT_NAME}"
            FILES_MATCHING PATTERN "*.vstpreset")
endif()
install(PROGRAMS "$<TARGET_FILE:Vornik_Standalone>" DESTINATION bin RENAME vornik)
install(FILES "${_vornik_packaging}/audio.vornik.Vornik.desktop" DESTINATION share/applications)
install(FILES "${_vornik_packaging}/audio.vornik.Vornik.metainfo.xml" "${_vornik_packaging}/audio.vornik.Vornik.Plugins.metainfo.xml"
        DESTINATION share/metainfo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/knob.png" DESTINATION share/icons/hicolor/512x512/apps RENAME audio.vornik.Vornik.png)
if(TARGET vornik-render)
    install(TARGETS vornik-render vornik-snapshot RUNTIME DESTINATION bin)
endif()

# The VST3 (inside its bundle) and the Standalone (renamed) are installed as files, not targets:
# stripped here whenever the install strips targets (cmake --install --strip, and the package).
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(file lib/vst3/Vornik.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux/Vornik.so bin/vornik)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR \"cannot strip \${file}\")
            endif()
        endforeach()
    endif()")

# The manual pages: the tools' own --help, made into pages by help2man (one source for both),
# and the Standalone's, which has no --help, written by hand. Compressed as Debian keeps them.
find_program(VORNIK_HELP2MAN help2man)
find_program(VORNIK_GZIP gzip REQUIRED)
set(_vornik_manpages)
function(vornik_manpage name source)
    set(page "${_vornik_generated}/${name}.1.gz")
    add_custom_command(OUTPUT "${page}"
        COMMAND "${VORNIK_GZIP}" -9nc "${source}" > "${page}"
        DEPENDS "${source}" ${ARGN}
        VERBATIM)
    set(_vornik_manpages ${_vornik_manpages} "${page}" PARENT_SCOPE)
endfunction()
vornik_manpage(vornik "${_vornik_packaging}/man/vornik.1")
if(TARGET vornik-render AND VORNIK_HELP2MAN)
    foreach(tool_and_name IN ITEMS "vornik-render|run the Vornik compressor over audio files"
                                   "vornik-snapshot|draw Vornik's editor into a PNG picture")
        string(REPLACE "|" ";" tool_and_name "${tool_and_name}")
        list(GET tool_and_name 0 tool)
        list(GET tool_and_name 1 summary)
        # What --help cannot lay out for a page (the examples, each on lines of its own) comes
        # from an include file beside the pages written by hand.
        set(include "${_vornik_packaging}/man/${tool}.h2m")
        set(include_option)
        set(include_depends)
        if(EXISTS "${include}")
            set(include_option --include "${include}")
            set(include_depends "${include}")
        endif()
        add_custom_command(OUTPUT "${_vornik_generated}/${tool}.1"
            COMMAND "${VORNIK_HELP2MAN}" --no-info --name "${summary}" ${include_option} --output "${_vornik_generated}/${tool}.1" "$<TARGET_FILE:${tool}>"
            DEPENDS ${tool} ${include_depends}
            VERBATIM)
        vornik_manpage(${tool} "${_vornik_generated}/${tool}.1")
    endforeach()
elseif(TARGET vornik-render)
    message(STATUS "help2man not found: no manual pages for the tools (scripts/setup installs it)")
endif()
add_custom_target(vornik_manpages ALL DEPENDS ${_vornik_manpages})
install(FILES ${_vornik_manpages} DESTINATION share/man/man1)

# The copyright file (every part compiled into the binaries, with its licence) and the changelog.
configure_file("${_vornik_packaging}/changelog.in" "${_vornik_generated}/changelog" @ONLY)
add_custom_command(OUTPUT "${_vornik_generated}/changelog.gz"
    COMMAND "${VORNIK_GZIP}" -9nc "${_vornik_generated}/changelog" > "${_vornik_generated}/changelog.gz"
    DEPENDS "${_vornik_generated}/changelog"
    VERBATIM)
add_custom_target(vornik_changelog ALL DEPENDS "${_vornik_generated}/changelog.gz")
install(FILES "${_vornik_packaging}/copyright" "${_vornik_generated}/changelog.gz" DESTINATION share/doc/vornik)
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION share/doc/vornik)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornik)
set(CPACK_PACKAGE_VENDOR "Vornik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VORNIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORNIK_PACKAGE_MAINTAINER}")
# The summary, then the long description in lines a terminal shows whole.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "FET-style compressor and limiting amplifier (LV2, VST3, CLAP)
Vornik is a stereo feed-forward compressor with a stereo-linked peak
detector and a soft knee: input gain into a fixed threshold, attack from
0.02 to 1 ms, release from 10 to 1200 ms, five ratio modes and output gain,
with a needle meter of the gain reduction.
.
This package holds the LV2 plug-ins (stereo and mono), the VST3 and CLAP
plug-ins, the program vornik (JACK or ALSA), and the vornik-render and
vornik-snapshot tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries linked are found by dpkg-shlibdeps; JUCE opens the X11 ones itself when a window
# opens, and draws no text without an installed font, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
# Every binary stripped. No -dbgsym package: a Release build keeps no debug information to put
# in one (a distribution builds its own with its build flags), and CMake 3.25's writes md5sums
# that name files of the build tree.
set(CPACK_STRIP_FILES ON)
# CPack adds ldconfig calls for any shared object under /usr/lib; plug-ins are no libraries.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/PackageWithoutLdconfig.cmake")
include(CPack)
