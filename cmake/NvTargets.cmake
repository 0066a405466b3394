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
# Cases of one executable run one after another (they share one lock). LOCKS
# names the machine-wide state shared with other executables; the project has
# one, "machine_state": the suite's registry keys, Start menu, data folder,
# services and COM registration, and the screen pointer.
function(nv_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;LOCKS;SOURCES" ${ARGN})
  # Far above what a case takes on a quiet machine, so that only a hang, not
  # a busy machine, runs into it.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _s)
    return()
  endif()
  add_executable(${name} ${_s} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} nv_test_support)
  # One lock per executable: the discovered cases get their properties as a
  # flat list, so a lock list would not survive. An executable that shares
  # machine-wide state takes that state's lock (its own cases then also run
  # one after another); any other takes a lock of its own.
  list(LENGTH A_LOCKS _n)
  if(_n GREATER 1)
    message(FATAL_ERROR "nv_add_gtest(${name}): at most one LOCKS entry")
  endif()
  if(A_LOCKS)
    set(_locks ${A_LOCKS})
  else()
    set(_locks ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} RESOURCE_LOCK ${_locks})
endfunction()
