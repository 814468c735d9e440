# How our own code is compiled, stated once. JUCE's sources are not ours to police.

# Warning-clean at -Wall -Wextra. -ffp-contract=off: the signal path's float formulas are rounded
# step by step, and a compiler that fuses a multiply and an add (wherever FMA is enabled) would
# change their results.
set(VORNIK_OWN_CODE_OPTIONS -Wall -Wextra -Wshadow -Wno-unknown-pragmas)
if(NOT MSVC)
    list(APPEND VORNIK_OWN_CODE_OPTIONS -ffp-contract=off)
endif()

# vornik_own_code (<target>): every source of a target that holds only our code.
function(vornik_own_code target)
    target_compile_options(${target} PRIVATE ${VORNIK_OWN_CODE_OPTIONS})
endfunction()

# vornik_own_sources (<target> <sources>...): our sources in a target that also compiles JUCE's
# (the plug-in's shared code, the hosting build).
function(vornik_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${VORNIK_OWN_CODE_OPTIONS})
endfunction()

# vornik_instruction_set (<source> <architecture> <options>...): compiles one source with the
# options of an instruction set of that architecture (x86_64 or arm64). The source guards its
# content by target; in a macOS build for several architectures each option applies to its own.
function(vornik_instruction_set source architecture)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    set(options)
    if(APPLE AND CMAKE_OSX_ARCHITECTURES)
        if(architecture IN_LIST CMAKE_OSX_ARCHITECTURES)
            foreach(option IN LISTS ARGN)
                list(APPEND options "SHELL:-Xarch_${architecture} ${option}")
            endforeach()
        endif()
    elseif((architecture STREQUAL "x86_64" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
           OR (architecture STREQUAL "arm64" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$"))
        set(options ${ARGN})
    endif()
    if(options)
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${options})
    endif()
endfunction()

# Sanitizer builds (clang): address (ASan + UBSan), thread (TSan) or fuzzer (libFuzzer + ASan +
# UBSan), for everything in the tree.
set(VORNIK_SANITIZER "" CACHE STRING "address, thread or fuzzer; empty for a normal build")
if(VORNIK_SANITIZER STREQUAL "address")
    set(_vornik_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(VORNIK_SANITIZER STREQUAL "thread")
    set(_vornik_san_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(VORNIK_SANITIZER STREQUAL "fuzzer")
    set(_vornik_san_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(NOT VORNIK_SANITIZER STREQUAL "")
    message(FATAL_ERROR "VORNIK_SANITIZER must be address, thread or fuzzer")
endif()
if(_vornik_san_flags)
    add_compile_options(${_vornik_san_flags})
    string(REPLACE "fuzzer-no-link," "" _vornik_san_link "${_vornik_san_flags}")
    add_link_options(${_vornik_san_link})
    # JUCE links plug-in modules with --no-undefined; the sanitizer runtime lives in the host.
    set(CMAKE_MODULE_LINKER_FLAGS "${CMAKE_MODULE_LINKER_FLAGS} -Wl,-z,undefs")
endif()

# Hardened as Debian builds its packages (checked buffer functions, relocations read-only and
# bound at load), in optimised builds without a sanitizer (which brings checks of its own).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT _vornik_san_flags)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Paths relative to the checkout, so a fresh clone elsewhere (as CI makes) hits the cache.
    set(_vornik_ccache "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_vornik_ccache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_vornik_ccache})
endif()
