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

# nv_add_gtest(<name> LIBS <libs>... [MACHINE_STATE] [TIMEOUT <s>] [SOURCES <extra>...])
# One test executable of every .cpp in the calling folder; each test case
# becomes its own CTest entry, listed when CTest starts (the executable runs
# under Wine, which is only up inside the harness).
# Cases of one executable run one after another in the harness's main prefix
# (they share one lock), unless MACHINE_STATE says that they change state
# every program of a prefix, its wineserver or its display shares: the
# suite's registry keys, Start menu, data folder, services and COM
# registration, the single-instance mutex, the screen pointer. Each such case
# then takes one of the prefix slots the harness hands CTest, and runs there
# alone (tools/wine-harness --case), beside cases in other slots.
function(nv_add_gtest name)
  cmake_parse_arguments(A "MACHINE_STATE" "TIMEOUT" "LIBS;SOURCES" ${ARGN})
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
  # The discovered cases get their properties as a flat list: one resource
  # group ("prefix:1", one slot) or one lock.
  if(A_MACHINE_STATE)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                 bash ${CMAKE_SOURCE_DIR}/tools/wine-harness --case)
    set(_share RESOURCE_GROUPS prefix:1)
  else()
    set(_share RESOURCE_LOCK ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} ${_share})
endfunction()
