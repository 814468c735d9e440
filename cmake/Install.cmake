# Where Linux hosts and users look: the plug-ins in $PREFIX/lib/vst3, $PREFIX/lib/lv2 and
# $PREFIX/lib/clap,
# the Standalone (as `vornik`, with a desktop entry) and the tools in $PREFIX/bin.
#   cmake --install build --prefix /usr/local          (DESTDIR=... stages it elsewhere)
#   make install PREFIX=/usr/local DESTDIR=...         the same through make
#   make package                                       a Debian package of it (CPack)

get_target_property(_vornik_vst3_bundle Vornik_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${_vornik_vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
if(TARGET Vornik_LV2)
    install(TARGETS Vornik_LV2 LIBRARY DESTINATION lib/lv2/Vornik.lv2)
    install(FILES "$<TARGET_FILE_DIR:Vornik_LV2>/manifest.ttl" "$<TARGET_FILE_DIR:Vornik_LV2>/vornik.ttl"
            DESTINATION lib/lv2/Vornik.lv2)
endif()
if(TARGET Vornik_CLAP)
    install(TARGETS Vornik_CLAP LIBRARY DESTINATION lib/clap)
endif()
install(PROGRAMS "$<TARGET_FILE:Vornik_Standalone>" DESTINATION bin RENAME vornik)
install(FILES "${CMAKE_SOURCE_DIR}/resources/vornik.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION share/doc/vornik)
if(TARGET vornik-render)
    install(TARGETS vornik-render vornik-snapshot RUNTIME DESTINATION bin)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornik)
set(CPACK_PACKAGE_VENDOR "Vornik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FET-style compressor and limiting amplifier (LV2, VST3, CLAP, Standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "Vornik is a stereo feed-forward compressor with a stereo-linked peak detector and a soft knee: \
input gain into a fixed threshold, attack 0.02-1 ms, release 10-1200 ms, five ratio modes and output \
gain. This package holds the LV2, VST3 and CLAP plug-ins, the Standalone (JACK or ALSA) and the \
vornik-render and vornik-snapshot tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vornik developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries linked are found by dpkg-shlibdeps; JUCE opens the X11 ones itself when a window
# opens, and draws no text without an installed font, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)
