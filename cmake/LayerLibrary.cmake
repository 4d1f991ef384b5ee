# add_layer_library(NAME DIR DEPENDS libs...)
# One static library of every .cpp below DIR; headers are included from the
# repository root ("pst/ndb/header.h"). A layer with no sources yet is an
# interface library, so that its dependents still configure.
function(add_layer_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.mm")
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} ${scope} ${ARG_DEPENDS})
endfunction()
