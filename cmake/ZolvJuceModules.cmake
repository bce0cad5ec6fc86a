# JUCE's modules as the build compiles them: a copy of the installed module source in the build
# folder with the patches of third_party/juce-patches applied, in file-name order. The installed
# files are never compiled nor included; a patch that does not apply cleanly fails the configure.
#
# This stands in for find_package(JUCE): it loads JUCE's CMake helpers from the installed package
# and adds the juce::juce_* module targets from the patched copy.

set(ZOLV_JUCE_VERSION 7.0.5)
set(ZOLV_JUCE_INSTALLED_MODULES /usr/share/juce/modules CACHE PATH "JUCE's installed module source (read only)")
find_path(ZOLV_JUCE_CMAKE_DIR JUCEModuleSupport.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-${ZOLV_JUCE_VERSION}
    NO_DEFAULT_PATH)
find_program(ZOLV_JUCEAIDE juceaide PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce /usr/lib/juce NO_DEFAULT_PATH)
find_program(ZOLV_PATCH patch)
if(NOT ZOLV_JUCE_CMAKE_DIR OR NOT ZOLV_JUCEAIDE OR NOT EXISTS ${ZOLV_JUCE_INSTALLED_MODULES}/juce_core/juce_core.h)
    message(FATAL_ERROR "JUCE ${ZOLV_JUCE_VERSION} not found (Debian's juce-modules-source; scripts/setup.sh installs it)")
endif()
if(NOT ZOLV_PATCH)
    message(FATAL_ERROR "The patch program is needed to apply third_party/juce-patches (scripts/setup.sh installs it)")
endif()

set(ZOLV_JUCE_PATCH_DIR ${CMAKE_SOURCE_DIR}/third_party/juce-patches)
file(GLOB ZOLV_JUCE_PATCHES ${ZOLV_JUCE_PATCH_DIR}/*.patch)
list(SORT ZOLV_JUCE_PATCHES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZOLV_JUCE_PATCH_DIR} ${ZOLV_JUCE_PATCHES})

# The copy is made again whenever a patch, the patch list or the installed version changes.
set(ZOLV_JUCE_MODULES ${CMAKE_BINARY_DIR}/juce/modules)
set(stampText "juce ${ZOLV_JUCE_VERSION} from ${ZOLV_JUCE_INSTALLED_MODULES}\n")
foreach(patchFile IN LISTS ZOLV_JUCE_PATCHES)
    file(SHA256 ${patchFile} patchHash)
    get_filename_component(patchName ${patchFile} NAME)
    string(APPEND stampText "${patchName} ${patchHash}\n")
endforeach()
set(stampFile ${CMAKE_BINARY_DIR}/juce/patched.stamp)
set(oldStamp "")
if(EXISTS ${stampFile} AND IS_DIRECTORY ${ZOLV_JUCE_MODULES})
    file(READ ${stampFile} oldStamp)
endif()

if(NOT oldStamp STREQUAL stampText)
    # Patched in a fresh folder and moved into place only once every patch applied, so a failed
    # configure never leaves a half-patched copy for the next one to take.
    set(work ${CMAKE_BINARY_DIR}/juce/modules.new)
    file(REMOVE_RECURSE ${work} ${ZOLV_JUCE_MODULES} ${stampFile})
    file(MAKE_DIRECTORY ${work})
    file(COPY ${ZOLV_JUCE_INSTALLED_MODULES}/ DESTINATION ${work} NO_SOURCE_PERMISSIONS)
    foreach(patchFile IN LISTS ZOLV_JUCE_PATCHES)
        get_filename_component(patchName ${patchFile} NAME)
        execute_process(
            COMMAND ${ZOLV_PATCH} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -d ${work} -i ${patchFile}
            RESULT_VARIABLE patchResult
            OUTPUT_VARIABLE patchOutput
            ERROR_VARIABLE patchOutput)
        if(NOT patchResult EQUAL 0)
            file(REMOVE_RECURSE ${work})
            message(FATAL_ERROR "JUCE patch ${patchName} does not apply to JUCE ${ZOLV_JUCE_VERSION} in "
                "${ZOLV_JUCE_INSTALLED_MODULES}:\n${patchOutput}")
        endif()
        message(STATUS "JUCE patch applied: ${patchName}")
    endforeach()
    file(RENAME ${work} ${ZOLV_JUCE_MODULES})
    file(WRITE ${stampFile} "${stampText}")
endif()

# What JUCE's own package configuration does, on the copy.
include(${ZOLV_JUCE_CMAKE_DIR}/LV2_HELPER.cmake)
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION ${ZOLV_JUCEAIDE})
endif()
set(JUCE_MODULES_DIR ${ZOLV_JUCE_MODULES} CACHE INTERNAL "The path to JUCE modules")
include(${ZOLV_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake)
include(${ZOLV_JUCE_CMAKE_DIR}/JUCEUtils.cmake)

file(GLOB zolvJuceModuleDirs LIST_DIRECTORIES true ${ZOLV_JUCE_MODULES}/juce_*)
foreach(moduleDir IN LISTS zolvJuceModuleDirs)
    if(IS_DIRECTORY ${moduleDir})
        juce_add_module(${moduleDir} ALIAS_NAMESPACE juce)
    endif()
endforeach()
if(NOT TARGET juce::juce_core OR NOT TARGET juce::juce_audio_plugin_client)
    message(FATAL_ERROR "The JUCE module copy in ${ZOLV_JUCE_MODULES} is incomplete")
endif()
