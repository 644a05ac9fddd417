# Warnings for the project's own targets. Third-party headers come in through
# imported targets, which CMake treats as system headers, so they stay quiet.
function(zykvorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                                           -Woverloaded-virtual -Wnull-dereference)
  if(ZYKVORN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One library per layer: zykvorn_<layer>, built from every .cpp of its folder.
function(zykvorn_layer layer)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(zykvorn_${layer} STATIC ${sources})
  target_include_directories(zykvorn_${layer} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zykvorn_${layer} PUBLIC ${ARG_DEPS})
  zykvorn_warnings(zykvorn_${layer})
endfunction()
