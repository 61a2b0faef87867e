# The core's folders depend downwards only: startup → tray → ping, log → the platform
# interfaces. Each folder is compiled with an include root of its own that holds the
# folders it may see and no other, so an include that runs up the house does not compile
# ("startup/modSettings.h: No such file or directory" from src/log).
set(TW_LAYERS_DIR "${CMAKE_BINARY_DIR}/layers")

# The platform interfaces are the headers of src/platform; its layers' folders (qt, posix,
# win32) are left out, so the core cannot include them either.
file(GLOB TW_PLATFORM_HEADERS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/platform/*.h")

# tw_core_layer(<target> <folder> SEES <folder>...): the static library of src/<folder>.
function(tw_core_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SEES")
    set(root "${TW_LAYERS_DIR}/${folder}")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}")
    foreach(seen IN LISTS folder ARG_SEES)
        if(seen STREQUAL "platform")
            file(MAKE_DIRECTORY "${root}/platform")
            foreach(header IN LISTS TW_PLATFORM_HEADERS)
                get_filename_component(name "${header}" NAME)
                file(CREATE_LINK "${header}" "${root}/platform/${name}" SYMBOLIC)
            endforeach()
        else()
            file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${seen}" "${root}/${seen}" SYMBOLIC)
        endif()
    endforeach()
    add_library(${target} STATIC)
    target_include_directories(${target} PRIVATE "${root}")
    tw_set_warnings(${target})
endfunction()
