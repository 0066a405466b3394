# nv_add_library(<name> <folder>... LIBS <libs>...)
# A static library of every .cpp (and .rc) in the folders; an interface target
# while a folder is still empty, so dependants can link it already.
function(nv_add_library name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  set(_srcs)
  set(_incs)
  foreach(_dir ${A_UNPARSED_ARGUMENTS})
    file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_dir}/*.cpp ${CMAKE_SOURCE_DIR}/${_dir}/*.c)
    list(APPEND _srcs ${_s})
    list(APPEND _incs ${CMAKE_SOURCE_DIR}/${_dir})
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${_incs})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_incs})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  endif()
endfunction()

# nv_add_gtest(<name> LIBS <libs>... [LOCKS <locks>...] [TIMEOUT <s>] [SOURCES <extra>...])
# One test executable of every .cpp in the calling folder; each test case
# becomes its own CTest entry, listed when CTest starts (the executable runs
# under Wine, which is only up inside the harness).
# Cases of one executable run one after another (they share the executable's
# lock); LOCKS names machine-wide state shared with other executables.
function(nv_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;LOCKS;SOURCES" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _s)
    return()
  endif()
  add_executable(${name} ${_s} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} nv_test_support)
  set(_locks ${name} ${A_LOCKS})
  string(REPLACE ";" "\\;" _locks "${_locks}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} RESOURCE_LOCK "${_locks}")
endfunction()
