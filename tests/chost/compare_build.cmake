# SPDX-License-Identifier: MIT
# Runs one build twice, through the C host (the shipped plug-in loaded with dlopen, the user a
# script) and through `segora build`, and requires the two frame folders to hold the same files
# with the same bytes. VIEW=headless: the plug-in's headless view plays the script. VIEW=qt: the
# plug-in shows its Qt view on Qt's offscreen platform in an application of its own, and the
# view plays the script there as mouse and key events; the C host checks that the build ran in
# a Qt application and that none is left afterwards.
#
#   cmake -DCHOST=... -DPLUGIN=... -DSEGORA=... -DWORK=folder -DSCRIPT=file -DVIEW=headless|qt
#         -DSEGORA_ARGS=a,b,... [-DINI=settings file] -P compare_build.cmake

string(REPLACE "," ";" segora_args "${SEGORA_ARGS}")
file(REMOVE_RECURSE "${WORK}")
set(config "${WORK}/config")
file(MAKE_DIRECTORY "${config}/Brightmoor Studio" "${WORK}/segora-config")
set(ini_option)
if(INI)
  # The plug-in in the C host reads its settings file where it keeps it; segora is given it.
  file(COPY_FILE "${INI}" "${config}/Brightmoor Studio/SGRWIPE3.INI")
  set(ini_option --ini "${INI}")
endif()

if(VIEW STREQUAL "qt")
  # No display but the offscreen platform; a UTF-8 locale, which Qt takes for the process while
  # it runs, so that the C host sees whether the plug-in put the host's own back.
  set(view_env --unset=SEGORA_VIEW --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
      LANG=C.UTF-8 CHOST_EXPECT_QT=1)
else()
  set(view_env SEGORA_VIEW=headless)
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env ${view_env} "SEGORA_SCRIPT=${SCRIPT}"
          "SEGORA_CONFIG_HOME=${config}" "${CHOST}" build "${PLUGIN}" "${WORK}/chost"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C host's build failed (${status})")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "SEGORA_CONFIG_HOME=${WORK}/segora-config" "${SEGORA}" build
          ${segora_args} ${ini_option} -o "${WORK}/segora/" -q
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "segora build failed (${status})")
endif()

file(GLOB from_chost RELATIVE "${WORK}/chost" "${WORK}/chost/*")
file(GLOB from_segora RELATIVE "${WORK}/segora" "${WORK}/segora/*")
list(SORT from_chost)
list(SORT from_segora)
if(NOT from_chost STREQUAL from_segora)
  message(FATAL_ERROR "the folders differ:\n  C host: ${from_chost}\n  segora: ${from_segora}")
endif()
list(FIND from_chost "trace.txt" has_trace)
list(FIND from_chost "frame_0000.bmp" has_frame)
if(has_trace EQUAL -1 OR has_frame EQUAL -1)
  message(FATAL_ERROR "no frames or no trace were written: ${from_chost}")
endif()
foreach(name IN LISTS from_chost)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/chost/${name}"
                          "${WORK}/segora/${name}" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name} differs between the C host and segora build")
  endif()
endforeach()
list(LENGTH from_chost count)
message(STATUS "${count} files alike")
