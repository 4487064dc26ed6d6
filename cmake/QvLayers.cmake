# The code's layers as static libraries: qv_core at the bottom; qv_gui (the controls, above core);
# qv_porzellan (the front panel, above gui); qv_compressor_dsp (the signal path); the plug-in's
# processor and editor above them all. Each links what it builds on privately, so nothing reaches a
# layer it does not name, and each has an include root of its own in the build tree that holds only
# its headers, at their paths from the repository root ("core/StateManager.h"). A header of a layer
# a library does not link is not found: an include against the direction of the layers fails to
# compile instead of relying on convention.
#
# Headers are named from the repository root, or plainly when they sit beside the including file.

set(QV_INCLUDE_ROOTS "${PROJECT_BINARY_DIR}/include-roots")

# Gives <target> its own include root holding links to the given headers, at their paths from the
# repository root. The root is rebuilt at every configuration, so a removed header disappears from it
# and a new one (the callers glob with CONFIGURE_DEPENDS) appears.
function(qv_layer_include_root target)
    set(root "${QV_INCLUDE_ROOTS}/${target}")
    file(REMOVE_RECURSE "${root}")
    foreach(header IN LISTS ARGN)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${header}")
        get_filename_component(folder "${root}/${relative}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(CREATE_LINK "${header}" "${root}/${relative}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC "${root}")
endfunction()

# qv_add_layer(<target> SOURCES <file>... HEADERS <file>... [LINKS <layer>...])
# A static library of one layer, compiled as the plug-in's shared code is: position-independent (the
# plug-in is a shared object), hidden symbols, JUCE's recommended warnings, on the JUCE modules of
# qv_juce (compiled once, there). LINKS names the layers below it, linked privately.
function(qv_add_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;HEADERS;LINKS")
    add_library(${target} STATIC ${LAYER_SOURCES} ${LAYER_HEADERS})
    qv_layer_include_root(${target} ${LAYER_HEADERS})

    target_link_libraries(${target}
        PUBLIC
            qv_juce
        PRIVATE
            ${LAYER_LINKS}
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)

    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
