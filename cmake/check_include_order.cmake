# Checks that every room includes only from the rooms below it:
#   platform <- imaging <- metafile <- pdf <- converter/engine <- converter/cli, converter/ui
#   <- converter/program (the entry of folionic, which joins the two front ends)
# with options, settings and lang beside them on platform alone; settings and the converter may
# use lang and the options interface (options/include). Tests and tools of a room count as the
# room. Run it with `cmake -P cmake/check_include_order.cmake` or as the test
# IncludeOrder.RoomsIncludeOnlyFromBelow; it lists every offending line and fails.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# What each room may include besides itself. `options-interface` is options/include, which
# is included as "tallowray/..." or "options/include/...".
set(below_platform "")
set(below_imaging platform)
set(below_metafile platform imaging)
set(below_pdf platform imaging metafile)
set(below_converter/engine platform imaging metafile pdf lang options-interface)
set(below_converter/cli ${below_converter/engine} converter/engine)
set(below_converter/ui ${below_converter/engine} converter/engine)
set(below_converter/program ${below_converter/engine} converter/engine converter/cli converter/ui)
set(below_lang platform)
set(below_options platform options-interface)
set(below_settings platform lang options-interface)
set(below_bench platform imaging metafile pdf converter/engine converter/cli converter/ui lang
                options-interface)
set(below_fuzz platform converter/engine options options-interface)
set(rooms platform imaging metafile pdf converter/engine converter/cli converter/ui
          converter/program lang options settings bench fuzz)

# The room an include names, or "" for headers of no room (system and library headers,
# names found through a room's own include directories).
function(room_of include_path out)
    set(room "")
    if(include_path MATCHES "^tallowray/" OR include_path MATCHES "^options/include/")
        set(room options-interface)
    elseif(include_path MATCHES "^(converter/[a-z_]+)/")
        set(room ${CMAKE_MATCH_1})
    elseif(include_path MATCHES "^([a-z_]+)/")
        if(CMAKE_MATCH_1 IN_LIST rooms)
            set(room ${CMAKE_MATCH_1})
        endif()
    endif()
    set(${out} "${room}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(room IN LISTS rooms)
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${room})
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${room}/*.cpp ${SOURCE_DIR}/${room}/*.hpp ${SOURCE_DIR}/${room}/*.h
         ${SOURCE_DIR}/${room}/*.inc)
    foreach(source IN LISTS sources)
        file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
                continue()
            endif()
            set(included ${CMAKE_MATCH_1})
            room_of(${included} target)
            if("${target}" STREQUAL "" OR "${target}" STREQUAL "${room}" OR target IN_LIST below_${room})
                continue()
            endif()
            list(APPEND violations "${source}: includes \"${included}\" (${room} may not use ${target})")
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(LENGTH violations count)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "${count} include(s) against the room order:\n  ${listed}")
endif()
message(STATUS "Every room includes only from the rooms below it.")
