# Each layer of src/ is a library whose headers are reachable only through a
# view folder of its own: build/layers/<name>/<name> -> src/<name>. A target
# sees the views of the layers it links and nothing else, so an include of a
# higher (or sideways) layer fails to compile instead of slipping in.
function(quen_layer name)
    cmake_parse_arguments(LAYER "" "" "SOURCES;DEPS" ${ARGN})
    set(view ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${view})
    if(NOT EXISTS ${view}/${name})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${name} SYMBOLIC)
    endif()
    if(LAYER_SOURCES)
        add_library(quen_${name} STATIC ${LAYER_SOURCES})
        target_include_directories(quen_${name} PUBLIC ${view})
        target_link_libraries(quen_${name} PUBLIC ${LAYER_DEPS} quen_build_flags)
    else()
        add_library(quen_${name} INTERFACE)
        target_include_directories(quen_${name} INTERFACE ${view})
        target_link_libraries(quen_${name} INTERFACE ${LAYER_DEPS} quen_build_flags)
    endif()
endfunction()
