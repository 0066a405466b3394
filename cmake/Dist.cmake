# The distribution folder <build>/dist, assembled on every build from what the
# build has made so far: the program, version.ini, LangFiles/, ImageResource/,
# the outside programs and libraries (stand-ins) and the sample applications
# of stand-ins/sample-suite. The copying itself is tools/assemble-dist.cmake.

set(NV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)

# Place of each program or library in the distribution, by target name. A
# target not named here can give its place itself with the target property
# NV_DIST_PATH (a path relative to the distribution folder).
set(_nv_dist_places
  Setup        Setup.exe
  NvAcpi       NvAcpi.dll
  SetupHelper  SetupHelper.exe
  InstDrv      DrvResource/NVIO2/InstDrv.exe
  qrIns        DrvResource/QRTP/qrIns.exe
  QrtpServer   DrvResource/QRTP/QrtpServer.exe
  BoardWmi     DrvResource/BoardWmi.dll)

set(_nv_dist_entries)
set(_nv_dist_targets)
set(_nv_dist_named)
list(LENGTH _nv_dist_places _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET _nv_dist_places ${_i} _tgt)
  list(GET _nv_dist_places ${_j} _dest)
  list(APPEND _nv_dist_named ${_tgt})
  if(TARGET ${_tgt})
    list(APPEND _nv_dist_entries "$<TARGET_FILE:${_tgt}>|${_dest}")
    list(APPEND _nv_dist_targets ${_tgt})
  endif()
endforeach()

# Targets that name their own place.
function(_nv_dist_collect dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_dest ${_t} NV_DIST_PATH)
    if(_dest AND NOT _t IN_LIST _nv_dist_named)
      set(_nv_dist_entries ${_nv_dist_entries} "$<TARGET_FILE:${_t}>|${_dest}" PARENT_SCOPE)
      set(_nv_dist_targets ${_nv_dist_targets} ${_t} PARENT_SCOPE)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subdirs})
    _nv_dist_collect(${_s})
    set(_nv_dist_entries ${_nv_dist_entries} PARENT_SCOPE)
    set(_nv_dist_targets ${_nv_dist_targets} PARENT_SCOPE)
  endforeach()
endfunction()
_nv_dist_collect(${CMAKE_SOURCE_DIR})

# The sample applications get the stand-in setup program as Setup.exe and
# the stand-in support library under the name their AppSetup.ini gives.
set(_nv_dist_setup_stub "")
set(_nv_dist_support_lib "")
if(TARGET AppSetupStub)
  set(_nv_dist_setup_stub "$<TARGET_FILE:AppSetupStub>")
  list(APPEND _nv_dist_targets AppSetupStub)
endif()
if(TARGET SupportLib)
  set(_nv_dist_support_lib "$<TARGET_FILE:SupportLib>")
  list(APPEND _nv_dist_targets SupportLib)
endif()

file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/DistManifest.cmake CONTENT
"set(NV_DIST_FILES \"${_nv_dist_entries}\")
set(NV_DIST_SETUP_STUB \"${_nv_dist_setup_stub}\")
set(NV_DIST_SUPPORT_LIB \"${_nv_dist_support_lib}\")
")

add_custom_target(dist ALL
  COMMAND ${CMAKE_COMMAND}
          -DNV_DIST_DIR=${NV_DIST_DIR}
          -DNV_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DNV_MANIFEST=${CMAKE_BINARY_DIR}/DistManifest.cmake
          -DNV_STRIP=${CMAKE_STRIP}
          -P ${CMAKE_SOURCE_DIR}/tools/assemble-dist.cmake
  COMMENT "Assembling the distribution folder dist/"
  VERBATIM)
if(_nv_dist_targets)
  add_dependencies(dist ${_nv_dist_targets})
endif()
