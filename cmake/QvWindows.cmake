# Settings of the Windows cross build (see cmake/toolchains/x86_64-w64-mingw32.cmake).
#
# Debian's JUCE is built to use the system's zlib, libpng and libjpeg instead of its bundled copies,
# and Debian has no MinGW builds of libpng and libjpeg. zlib comes from libz-mingw-w64-dev; libpng
# and libjpeg are built here with the same toolchain from Debian's source tarballs, pinned by version
# and checksum and fetched from the Debian archive this machine's apt configuration uses. The
# tarballs are kept in a cache folder outside the build tree, so a fresh build tree does not fetch
# them again.
#
# The Windows build holds the VST 3, the Standalone application, the unit tests, the host test and
# the host-window tool; LV2, the benchmarks, the fuzzers, the renderer (the one user of FLAC and Ogg
# Vorbis) and the X11 end-to-end suite stay Linux-only.
include(ExternalProject)

set(QV_WINDOWS TRUE)
set(QV_BUILD_BENCHMARKS OFF CACHE BOOL "Build the benchmarks in bench/")
set(QV_WINDOWS_TOOLS hostwindow)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(qv_default_deps_cache "$ENV{XDG_CACHE_HOME}/qv-deps")
else()
    set(qv_default_deps_cache "$ENV{HOME}/.cache/qv-deps")
endif()
set(QV_DEPS_CACHE "${qv_default_deps_cache}" CACHE PATH "Folder that keeps the downloaded source tarballs")

set(QV_DEBIAN_ARCHIVE "" CACHE STRING
    "Debian archive (the folder holding pool/) to fetch the tarballs from; empty: the Debian archives of this machine's apt configuration")

# The Debian archives to fetch from: the one given, else those of this machine's apt configuration
# that serve a binary or source index of "main", in apt's order. apt-get indextargets lists every
# index apt-get update fetches, each with its archive and the origin its Release file names, so the
# build uses whichever mirror the machine already uses and names none of its own.
function(qv_debian_archives out_var)
    if(NOT QV_DEBIAN_ARCHIVE STREQUAL "")
        string(REGEX REPLACE "/+$" "" archive "${QV_DEBIAN_ARCHIVE}")
        set(${out_var} "${archive}" PARENT_SCOPE)
        return()
    endif()

    set(archives "")
    find_program(QV_APT_GET apt-get)
    if(QV_APT_GET)
        execute_process(
            COMMAND "${QV_APT_GET}" indextargets --format "$(REPO_URI)" "Origin: Debian" "Component: main"
            OUTPUT_VARIABLE uris ERROR_QUIET RESULT_VARIABLE result)
        if(result EQUAL 0)
            string(REPLACE "\n" ";" uris "${uris}")
            foreach(uri IN LISTS uris)
                string(STRIP "${uri}" uri)
                string(REGEX REPLACE "/+$" "" uri "${uri}")
                # Only archives a plain download can reach (not cdrom:, mirror lists or tor+ methods).
                if(uri MATCHES "^(https?|ftp|file)://")
                    list(APPEND archives "${uri}")
                endif()
            endforeach()
            list(REMOVE_DUPLICATES archives)
        endif()
    endif()
    set(${out_var} "${archives}" PARENT_SCOPE)
endfunction()

# Fetches a tarball (its path below the archive's pool/main) into the cache unless a copy with the
# right checksum is there already, trying the archives in turn.
function(qv_fetch_tarball out_var path sha256)
    get_filename_component(name "${path}" NAME)
    set(file "${QV_DEPS_CACHE}/${name}")
    if(EXISTS "${file}")
        file(SHA256 "${file}" actual)
        if(actual STREQUAL sha256)
            set(${out_var} "${file}" PARENT_SCOPE)
            return()
        endif()
        file(REMOVE "${file}")
    endif()

    string(CONCAT advice "Put a copy into ${QV_DEPS_CACHE} or give a reachable Debian archive with "
                         "-DQV_DEBIAN_ARCHIVE=<archive URI>.")
    qv_debian_archives(archives)
    if(NOT archives)
        message(FATAL_ERROR
            "The Windows build needs ${name} (SHA-256 ${sha256}) and found no archive to fetch it "
            "from: this machine's apt configuration names no Debian archive with a \"main\" component "
            "(apt-get indextargets lists none; after adding one to the apt sources, run apt-get update). "
            "${advice}")
    endif()

    set(failures "")
    foreach(archive IN LISTS archives)
        set(url "${archive}/pool/main/${path}")
        message(STATUS "Fetching ${url}")
        file(DOWNLOAD "${url}" "${file}.part" STATUS status TIMEOUT 120)
        list(GET status 0 code)
        list(GET status 1 reason)
        if(code EQUAL 0)
            file(SHA256 "${file}.part" actual)
            if(actual STREQUAL sha256)
                file(RENAME "${file}.part" "${file}")
                set(${out_var} "${file}" PARENT_SCOPE)
                return()
            endif()
            set(reason "its SHA-256 is ${actual}")
        endif()
        file(REMOVE "${file}.part")
        string(APPEND failures "\n  ${url}: ${reason}")
    endforeach()

    message(FATAL_ERROR
        "The Windows build needs ${name} (SHA-256 ${sha256}) and could not fetch it:${failures}\n"
        "${advice}")
endfunction()

# zlib: Debian's static MinGW library, so the plug-in carries no zlib DLL.
find_path(QV_ZLIB_INCLUDE_DIR zlib.h)
find_library(QV_ZLIB_LIBRARY NAMES libz.a)
if(NOT QV_ZLIB_INCLUDE_DIR OR NOT QV_ZLIB_LIBRARY)
    message(FATAL_ERROR "The Windows build needs the MinGW zlib: apt-get install libz-mingw-w64-dev")
endif()

set(qv_deps_prefix "${CMAKE_BINARY_DIR}/windows-deps")
file(MAKE_DIRECTORY "${qv_deps_prefix}/include")

# Both libraries are configured with the same toolchain file and compiler launcher as this build.
set(qv_deps_cmake_args
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${qv_deps_prefix}
    -DCMAKE_INSTALL_LIBDIR=${qv_deps_prefix}/lib
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})

qv_fetch_tarball(qv_png_tarball "libp/libpng1.6/libpng1.6_1.6.39.orig.tar.gz"
    a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441)
ExternalProject_Add(qv_libpng
    URL "${qv_png_tarball}"
    URL_HASH SHA256=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    PREFIX "${CMAKE_BINARY_DIR}/windows-deps-build/libpng"
    CMAKE_ARGS ${qv_deps_cmake_args}
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
        -DZLIB_INCLUDE_DIR=${QV_ZLIB_INCLUDE_DIR} -DZLIB_LIBRARY=${QV_ZLIB_LIBRARY}
    BUILD_BYPRODUCTS "${qv_deps_prefix}/lib/libpng16.a")

# libjpeg-turbo without its assembly (no NASM needed) and without the TurboJPEG API; the classic
# libjpeg 6b interface is what JUCE's loader uses.
qv_fetch_tarball(qv_jpeg_tarball "libj/libjpeg-turbo/libjpeg-turbo_2.1.5.orig.tar.gz"
    254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c)
ExternalProject_Add(qv_libjpeg
    URL "${qv_jpeg_tarball}"
    URL_HASH SHA256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    PREFIX "${CMAKE_BINARY_DIR}/windows-deps-build/libjpeg"
    CMAKE_ARGS ${qv_deps_cmake_args}
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    BUILD_BYPRODUCTS "${qv_deps_prefix}/lib/libjpeg.a")
# JUCE's loader includes the library's internal header as well, which Debian's package installs too.
ExternalProject_Add_Step(qv_libjpeg internal_header
    COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/jpegint.h "${qv_deps_prefix}/include/"
    DEPENDEES install)

add_library(qv_windows_zlib STATIC IMPORTED GLOBAL)
set_target_properties(qv_windows_zlib PROPERTIES
    IMPORTED_LOCATION "${QV_ZLIB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QV_ZLIB_INCLUDE_DIR}")

add_library(qv_windows_png STATIC IMPORTED GLOBAL)
set_target_properties(qv_windows_png PROPERTIES
    IMPORTED_LOCATION "${qv_deps_prefix}/lib/libpng16.a"
    INTERFACE_INCLUDE_DIRECTORIES "${qv_deps_prefix}/include"
    INTERFACE_LINK_LIBRARIES qv_windows_zlib)
add_dependencies(qv_windows_png qv_libpng)

add_library(qv_windows_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(qv_windows_jpeg PROPERTIES
    IMPORTED_LOCATION "${qv_deps_prefix}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${qv_deps_prefix}/include")
add_dependencies(qv_windows_jpeg qv_libjpeg)

# The libraries go onto the modules themselves, so qv_juce, which compiles the modules, and every
# plug-in, test and tool that links it get them.
target_link_libraries(juce_core INTERFACE qv_windows_zlib)
target_link_libraries(juce_graphics INTERFACE qv_windows_png qv_windows_jpeg)
target_compile_options(juce_graphics INTERFACE -include "${CMAKE_CURRENT_LIST_DIR}/mingw/JpegBoolean.h")
target_compile_definitions(juce_core INTERFACE
    JUCE_INCLUDE_ZLIB_CODE=0 JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
target_compile_definitions(juce_audio_formats INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# GoogleTest from Debian's source package, built with this toolchain.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
endif()

# Tests run through Wine in a prefix of the build tree's own, made once by the "wine.prefix" test.
# No Mono or Gecko: nothing here needs them, and without the override Wine offers to install them.
set(QV_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(QV_WINE_ENVIRONMENT
    "WINEPREFIX=${QV_WINE_PREFIX}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")

# Unit tests that cannot pass under Wine, each for a reason of Wine's, not of the code under test.
# (Painting is not among them: Wine 8 gives JUCE no vertical blank, and the editor's repaint
# fallback paints the windows instead.) Both pass on Linux.
set(QV_WINE_EXCLUDED_TESTS
    # No tooltip appears after a synthetic hover under Wine on a bare X server, with the window
    # painting and its hit tests answering; the other synthetic mouse tests pass.
    EditorShellTest.HoveringAControlWithATipShowsItAfterTheDelay
    # JUCE's popup menu closes itself when no window of the process is in the foreground, which a
    # synthetic click does not make it on a bare X server; destroying the menu's shadow windows
    # then takes Wine seconds inside DestroyWindow.
    EditorShellTest.SettingsButtonOpensTheMenuBelowIt)
list(JOIN QV_WINE_EXCLUDED_TESTS ":" qv_wine_excluded)
set(QV_WINE_GTEST_FILTER "--gtest_filter=-${qv_wine_excluded}")

# One Wine server and one start of the prefix (made on first use) serve every test. Started here
# with their output away from ctest, the server and Wine's helper programs (the desktop process
# among them) keep no test's output open; started by a test, they would until the last Wine program
# ends. The server stays for a minute after the last program; "wine.stop" ends it and the helper
# programs before the virtual X server goes away.
function(qv_add_wine_fixture)
    add_test(NAME wine.prefix
        COMMAND sh -c "{ mkdir -p '${QV_WINE_PREFIX}' && wineserver -p60 && wineboot; } </dev/null >/dev/null 2>&1")
    add_test(NAME wine.stop COMMAND wineserver -k)
    set_tests_properties(wine.prefix PROPERTIES
        ENVIRONMENT "${QV_WINE_ENVIRONMENT}" FIXTURES_SETUP wine_prefix TIMEOUT 300)
    set_tests_properties(wine.stop PROPERTIES
        ENVIRONMENT "${QV_WINE_ENVIRONMENT}" FIXTURES_CLEANUP wine_prefix TIMEOUT 60)
endfunction()

# Registers a GoogleTest program as one test run through Wine: a Wine process takes a second or
# more to start, so the program runs its suite at once rather than once per test. Tests with windows
# run one at a time: side by side on one screen, a window of one test program can lie over the
# window another one clicks into, and Windows hit-tests against the whole screen.
function(qv_add_wine_gtest name target)
    add_test(NAME ${name} COMMAND ${target} ${QV_WINE_GTEST_FILTER})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${QV_WINE_ENVIRONMENT};QV_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp"
        FIXTURES_REQUIRED wine_prefix
        RESOURCE_LOCK wine_screen
        TIMEOUT 1200)
endfunction()
