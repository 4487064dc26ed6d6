# Checks that every source file names the project's headers in the one include style: plainly when
# the header sits in the including file's own folder ("Knob.h"), otherwise from the repository root
# ("core/StateManager.h", "gui/porzellan/Front.h"). A "../" path or a path relative to the including
# file's folder hides which layer a header belongs to, and it compiles where the layer's include
# root would refuse it. Headers the build generates (BinaryData.h) are named plainly.
#   cmake -DQV_SOURCE_DIR=<repository root> -P IncludeStyle.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT QV_SOURCE_DIR)
    message(FATAL_ERROR "Give the repository root: -DQV_SOURCE_DIR=<path>")
endif()

set(patterns "")
foreach(folder IN ITEMS bench cmake core gui plugins tests tools)
    list(APPEND patterns "${QV_SOURCE_DIR}/${folder}/*.h" "${QV_SOURCE_DIR}/${folder}/*.cpp")
endforeach()
file(GLOB_RECURSE sources RELATIVE "${QV_SOURCE_DIR}" ${patterns})

# Which file names the project has, so a plain name of a header from another folder is caught.
set(project_names "")
foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    list(APPEND project_names "${name}")
endforeach()

set(faults "")
foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    file(STRINGS "${QV_SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
        get_filename_component(header_folder "${header}" DIRECTORY)
        if(header MATCHES "(^|/)\\.\\.?/")
            string(APPEND faults "\n  ${source}: \"${header}\" is relative; name it from the repository root")
        elseif(header MATCHES "/")
            if(NOT EXISTS "${QV_SOURCE_DIR}/${header}")
                string(APPEND faults "\n  ${source}: \"${header}\" is not a path from the repository root")
            elseif(header_folder STREQUAL folder)
                string(APPEND faults "\n  ${source}: \"${header}\" sits beside it; name it plainly")
            endif()
        elseif(NOT EXISTS "${QV_SOURCE_DIR}/${folder}/${header}" AND header IN_LIST project_names)
            string(APPEND faults "\n  ${source}: \"${header}\" is in another folder; name it from the repository root")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes outside the one include style:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} source files checked")
