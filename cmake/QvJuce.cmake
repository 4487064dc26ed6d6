# qv_juce: the JUCE modules, compiled once per build tree into one static library that the plug-in's
# shared code, the tools, the tests and the host test all link. The modules are configured with
# plug-in hosting on, because the host test and the host-window tool load our bundles through it; the
# plug-in carries that code unused (JUCE's VST 3 wrapper then takes the SDK's definitions from it).
# The sanitizer trees, which build neither, leave hosting out.
add_library(qv_juce STATIC)

# The sanitizer trees build the unit tests and fuzzers only, none of which hosts a plug-in.
set(QV_JUCE_HOSTS_VST3 1)
set(QV_JUCE_HOSTS_LV2 1)
if(QV_WINDOWS)
    set(QV_JUCE_HOSTS_LV2 0)
endif()
if(QV_SANITIZE)
    set(QV_JUCE_HOSTS_VST3 0)
    set(QV_JUCE_HOSTS_LV2 0)
endif()

target_link_libraries(qv_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(qv_juce PUBLIC
    ${QV_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=${QV_JUCE_HOSTS_VST3}
    JUCE_PLUGINHOST_LV2=${QV_JUCE_HOSTS_LV2})

# Linking the modules privately compiles their sources here only; everything that links qv_juce gets
# their headers and configuration (JUCE_MODULE_AVAILABLE_..., the global settings) from this interface.
target_include_directories(qv_juce INTERFACE $<TARGET_PROPERTY:qv_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(qv_juce INTERFACE $<TARGET_PROPERTY:qv_juce,COMPILE_DEFINITIONS>)

# Debian's JUCE reads FLAC and Ogg Vorbis through the system's codec libraries. The Windows build
# has neither codec (JUCE_USE_FLAC and JUCE_USE_OGGVORBIS are off there).
if(NOT QV_WINDOWS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QV_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
    target_link_libraries(qv_juce PUBLIC PkgConfig::QV_CODECS)
endif()

if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(qv_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

set_target_properties(qv_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Two modules name the product where a plug-in build would: the screen reader's name for the
# application and the JACK client name of the standalone application.
get_target_property(QV_JUCE_MODULE_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)
set_source_files_properties(
    "${QV_JUCE_MODULE_PATH}/juce_gui_basics/juce_gui_basics.cpp"
    "${QV_JUCE_MODULE_PATH}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY qv_juce
    PROPERTIES COMPILE_DEFINITIONS "JucePlugin_Name=\"${PROJECT_NAME}\"")

# In the sanitizer trees the modules keep line tables only: a report still names every frame's
# file and line, and the largest sources of the tree compile and link markedly faster without full
# debug information.
if(QV_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(qv_juce PRIVATE -gline-tables-only)
endif()
