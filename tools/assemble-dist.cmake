# cmake -DNV_DIST_DIR=<dist> -DNV_SOURCE_DIR=<source tree>
#       -DNV_MANIFEST=<generated list of built files> [-DNV_STRIP=<strip>]
#       -P assemble-dist.cmake
# Builds the distribution folder afresh, so files that tests or sample runs
# wrote into an earlier one (logs, records) do not carry over.

include(${NV_MANIFEST})

file(REMOVE_RECURSE ${NV_DIST_DIR})
file(MAKE_DIRECTORY ${NV_DIST_DIR})

# Distribution data of the source tree, as far as it exists yet.
set(_sample_suite ${NV_SOURCE_DIR}/stand-ins/sample-suite)
if(EXISTS ${NV_SOURCE_DIR}/version.ini)
  file(COPY ${NV_SOURCE_DIR}/version.ini DESTINATION ${NV_DIST_DIR})
elseif(EXISTS ${_sample_suite}/version.ini)
  file(COPY ${_sample_suite}/version.ini DESTINATION ${NV_DIST_DIR})
endif()
# The icon that the uninstall entry names for the program list.
if(EXISTS ${NV_SOURCE_DIR}/setup/app/Setup.ico)
  file(COPY ${NV_SOURCE_DIR}/setup/app/Setup.ico DESTINATION ${NV_DIST_DIR})
endif()
foreach(_dir LangFiles ImageResource)
  if(IS_DIRECTORY ${NV_SOURCE_DIR}/${_dir})
    file(COPY ${NV_SOURCE_DIR}/${_dir} DESTINATION ${NV_DIST_DIR})
  endif()
endforeach()

# The program and the outside programs and libraries: "<built file>|<place>".
foreach(_entry ${NV_DIST_FILES})
  string(FIND "${_entry}" "|" _bar)
  string(SUBSTRING "${_entry}" 0 ${_bar} _file)
  math(EXPR _start "${_bar} + 1")
  string(SUBSTRING "${_entry}" ${_start} -1 _dest)
  get_filename_component(_dest_dir ${NV_DIST_DIR}/${_dest} DIRECTORY)
  file(MAKE_DIRECTORY ${_dest_dir})
  file(COPY_FILE ${_file} ${NV_DIST_DIR}/${_dest})
endforeach()



# Sample applications: <App>/AppSetup/ with AppSetup.ini, Setup.ini and the
# support library's answers from the source tree, the stand-in setup program
# as Setup.exe and the stand-in support library under its "IsSupported" name.
file(GLOB _apps LIST_DIRECTORIES true ${_sample_suite}/*)
foreach(_app_dir ${_apps})
  if(NOT EXISTS ${_app_dir}/AppSetup/AppSetup.ini)
    continue()
  endif()
  get_filename_component(_app ${_app_dir} NAME)
  set(_target ${NV_DIST_DIR}/${_app}/AppSetup)
  file(COPY ${_app_dir}/AppSetup/ DESTINATION ${_target})
  if(NV_DIST_SETUP_STUB)
    file(COPY_FILE ${NV_DIST_SETUP_STUB} ${_target}/Setup.exe)
  endif()
  file(STRINGS ${_app_dir}/AppSetup/AppSetup.ini _lib REGEX "^IsSupported=")
  if(_lib AND NV_DIST_SUPPORT_LIB)
    string(REGEX REPLACE "^IsSupported=([^\r]*).*$" "\\1" _lib "${_lib}")
    string(STRIP "${_lib}" _lib)
    if(_lib)
      file(COPY_FILE ${NV_DIST_SUPPORT_LIB} ${_target}/${_lib})
    endif()
  endif()
endforeach()

# The programs and libraries ship without their symbols (a smaller folder is
# also quicker for the install run to copy); the build folder's bin/ keeps
# them for debugging.
if(NV_STRIP)
  file(GLOB_RECURSE _binaries ${NV_DIST_DIR}/*.exe ${NV_DIST_DIR}/*.dll)
  foreach(_binary ${_binaries})
    execute_process(COMMAND ${NV_STRIP} --strip-all ${_binary} RESULT_VARIABLE _strip_result)
    if(NOT _strip_result EQUAL 0)
      message(FATAL_ERROR "strip of ${_binary} failed: ${_strip_result}")
    endif()
  endforeach()
endif()
