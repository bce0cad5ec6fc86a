# The rooms of src/ as static libraries, built from the table in src/rooms.txt: zolv_<room> holds
# every source of src/<room>/ (the program entry excepted) and links the rooms the table allows it.
# The self-check room is linked whole wherever it is linked: it fills the screen's hook table in
# from a static initialiser that nothing references.

set(ZOLV_ROOMS_TABLE ${CMAKE_SOURCE_DIR}/src/rooms.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZOLV_ROOMS_TABLE})
file(STRINGS ${ZOLV_ROOMS_TABLE} zolv_room_lines REGEX "^[a-z]+:")

set(ZOLV_ROOMS)
foreach(line IN LISTS zolv_room_lines)
    string(REGEX MATCH "^([a-z]+):(.*)$" unused "${line}")
    set(room ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" uses)
    separate_arguments(uses UNIX_COMMAND "${uses}")
    list(APPEND ZOLV_ROOMS ${room})
    set(ZOLV_ROOM_USES_${room} ${uses})
endforeach()

# The link item of a room's library.
function(zolv_room_library out room)
    if(room STREQUAL "smoke")
        set(${out} "$<LINK_LIBRARY:WHOLE_ARCHIVE,zolv_smoke>" PARENT_SCOPE)
    else()
        set(${out} zolv_${room} PARENT_SCOPE)
    endif()
endfunction()

foreach(room IN LISTS ZOLV_ROOMS)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${room}/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*/src/app/Main\\.cpp$")
    add_library(zolv_${room} STATIC ${sources})
    target_include_directories(zolv_${room} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zolv_${room} PUBLIC zolv_juce)
    foreach(used IN LISTS ZOLV_ROOM_USES_${room})
        zolv_room_library(item ${used})
        target_link_libraries(zolv_${room} PUBLIC ${item})
    endforeach()
    zolv_warnings(zolv_${room})
endforeach()

target_link_libraries(zolv_model PUBLIC zolv_resources)
# The program's version has one home: the project's version, read through model/ProgramVersion.h.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/model/ProgramVersion.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS ZOLV_PROGRAM_VERSION="${PROJECT_VERSION}")

target_link_libraries(zolv_audiofiles PUBLIC PkgConfig::ZOLV_MPG123)

# Links a target with the room libraries its sources include ("room/Header.h"), and with those
# rooms' own dependencies through them.
function(zolv_link_included_rooms target)
    set(rooms)
    foreach(source IN LISTS ARGN)
        file(STRINGS ${source} includes REGEX "^#include \"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "^#include \"([a-z]+)/" unused "${line}")
            if(CMAKE_MATCH_1 IN_LIST ZOLV_ROOMS)
                list(APPEND rooms ${CMAKE_MATCH_1})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES rooms)
    foreach(room IN LISTS rooms)
        zolv_room_library(item ${room})
        target_link_libraries(${target} PRIVATE ${item})
    endforeach()
endfunction()
