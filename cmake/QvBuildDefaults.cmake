# Release by default, C++17, position-independent code, and ccache whenever it is installed.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${QV_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QV_CCACHE}")
endif()

# Sanitizer builds of the test suite: -DQV_SANITIZE=address,undefined or -DQV_SANITIZE=thread
set(QV_SANITIZE "" CACHE STRING "Comma-separated sanitizers for every target (clang)")
if(QV_SANITIZE)
    add_compile_options(-fsanitize=${QV_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${QV_SANITIZE})
endif()

# Coverage instrumentation for the libFuzzer targets in tests/fuzz (clang only).
option(QV_FUZZ "Build the fuzz targets" OFF)
if(QV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
