# SPDX-License-Identifier: MIT
# What the Windows binaries (the plug-in DLL and its test host) share beyond the compiler's
# defaults:
#   - their own start file in place of crtbegin.o (cmake/win32-crtbegin.c says why), so that
#     loading them never looks for a DLL they do not ship;
#   - an honest PE header: the code calls SRW locks and GetTickCount64, which Windows has since
#     version 6.0 (Vista), so both the OS and the subsystem version say 6.0 and an older system
#     refuses the binary with its own message instead of failing on a missing import.

set(SEGORA_STARTFILES_DIR ${PROJECT_BINARY_DIR}/startfiles)
add_custom_command(
  OUTPUT ${SEGORA_STARTFILES_DIR}/crtbegin.o
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SEGORA_STARTFILES_DIR}
  COMMAND ${CMAKE_C_COMPILER} -std=gnu11 -O2 -fno-asynchronous-unwind-tables -Wall -Wextra -Werror -c
          ${CMAKE_CURRENT_LIST_DIR}/win32-crtbegin.c -o ${SEGORA_STARTFILES_DIR}/crtbegin.o
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/win32-crtbegin.c
  COMMENT "Building the Windows binaries' start file")
add_custom_target(segora_startfiles DEPENDS ${SEGORA_STARTFILES_DIR}/crtbegin.o)

# subsystem: windows for the plug-in (it shows dialogs), console for the test host (it writes
# its report to standard output).
function(segora_windows_binary target subsystem)
  set(SEGORA_STARTFILES_DIR ${PROJECT_BINARY_DIR}/startfiles)
  add_dependencies(${target} segora_startfiles)
  # The compiler looks for its start files in -B folders first.
  target_link_options(${target} PRIVATE -B${SEGORA_STARTFILES_DIR}/
                      -Wl,--subsystem,${subsystem}:6.0 -Wl,--major-os-version,6
                      -Wl,--minor-os-version,0)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${SEGORA_STARTFILES_DIR}/crtbegin.o)
endfunction()
