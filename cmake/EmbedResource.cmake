# vornik_embed_resource (<target> <file> <symbol>)
# Adds a generated source to <target> holding the bytes of <file> as
# VornikResources::<symbol> and VornikResources::<symbol>Size. Our own step, so the build never
# needs juceaide.
function(vornik_embed_resource target file symbol)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
                -DNAMESPACE=VornikResources -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
        DEPENDS "${file}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
        COMMENT "Embedding ${file}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
endfunction()
