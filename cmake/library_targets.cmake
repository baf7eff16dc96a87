# How the shipped libraries' targets are made; included by the top-level
# CMakeLists.txt, used by description_compiler/ and setup_launcher/.

# add_library_code(NAME [STATIC] source...)
# The code of one shipped library, compiled as library code
# (LIBRARY_CODE_OPTIONS). By default an object library, symbols hidden
# unless marked, linked into the library itself and into its tests;
# STATIC makes a static library of the same sources for the tools.
function(add_library_code name)
    cmake_parse_arguments(ARG "STATIC" "" "" ${ARGN})
    if(ARG_STATIC)
        add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
    else()
        add_library(${name} OBJECT ${ARG_UNPARSED_ARGUMENTS})
        set_target_properties(${name} PROPERTIES
            POSITION_INDEPENDENT_CODE ON
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON)
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC win32_api)
    target_compile_options(${name} PRIVATE ${LIBRARY_CODE_OPTIONS})
endfunction()

# add_support_library(NAME CORE core-object-library
#                     [WINDOWS_SOURCES entry.cpp NAME.def NAME.rc]
#                     [WINDOWS_LIBRARIES kernel32 ...]
#                     [IMAGE_BASE 0x...])
# One of the shipped libraries. Natively libNAME.so, exporting only what
# its code marks visible. On Windows NAME.dll, exporting from its .def
# alone, undecorated; no C or C++ runtime and no start-up code: DllMain is
# the entry point, and the DLL imports only the Win32 functions it calls.
# Its image base is fixed, so it does not follow the file's name.
function(add_support_library name)
    cmake_parse_arguments(ARG "" "CORE;IMAGE_BASE" "WINDOWS_SOURCES;WINDOWS_LIBRARIES" ${ARGN})
    add_library(${name} SHARED $<TARGET_OBJECTS:${ARG_CORE}>)
    target_link_libraries(${name} PRIVATE win32_api)
    if(WIN32)
        target_sources(${name} PRIVATE ${ARG_WINDOWS_SOURCES} $<TARGET_OBJECTS:dll_runtime>)
        target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/generated)
        # windres reports no included files: name them, so a new version
        # rebuilds the resource.
        foreach(source IN LISTS ARG_WINDOWS_SOURCES)
            if(source MATCHES "\\.rc$")
                set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS
                    "${PROJECT_BINARY_DIR}/generated/project_version.h;${PROJECT_SOURCE_DIR}/platform/win32/version_info.rc")
            endif()
        endforeach()
        set_target_properties(${name} PROPERTIES PREFIX "")
        target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${LIBRARY_CODE_OPTIONS}>")
        target_link_options(${name} PRIVATE ${DLL_LINK_OPTIONS} -Wl,--image-base,${ARG_IMAGE_BASE})
        target_link_libraries(${name} PRIVATE ${ARG_WINDOWS_LIBRARIES} gcc)
    else()
        set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    endif()
endfunction()
