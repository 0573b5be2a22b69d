# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNUInstallDirs):
#   ${libdir}/libsegora-blocks.so.1    the block library hosts and the plug-in share (soname 1;
#                                      the file carries the project's version, .so links it)
#   ${libdir}/segora3/segora3.so       the plug-in, in a folder of its own as plug-ins are kept;
#                                      it finds the block library one folder up ($ORIGIN/..)
#   ${includedir}/segora3/segora3.h    the host interface, and blocks.h, the block interface
#   ${bindir}/segora, segora-info      the reference hosts
#   ${bindir}/segora-studio            the desktop host (where Qt is installed)
#   ${libdir}/segora3/libsegora-qtview.so  the Qt view, which the plug-in loads from its folder
#   ${datadir}/segora3/SGRWIPE3.HTML   the help document, with gallery/ for its pictures (GPL-2+,
#                                      their COPYRIGHT.txt beside them); the plug-in's folder
#                                      links both, since hosts look for the help beside it
#   ${mandir}/man1/                    segora.1 (made by help2man), segora-info.1, segora-studio.1
#   ${docdir}/                         README.md, LICENSE, the user script's description
#   ${libdir}/pkgconfig/segora3.pc     -I and -lsegora-blocks for a host; plugin= names the
#                                      plug-in's path
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/include/segora3/segora3.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/segora3)

if(WIN32)
  install(TARGETS segora3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
  return()
endif()

install(TARGETS segora-blocks LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS segora3 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/segora3)
install(FILES ${PROJECT_SOURCE_DIR}/include/segora3/blocks.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/segora3)

# The programs find the block library in ${libdir} from wherever the prefix is.
file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
foreach(program segora segora-info segora-studio)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "\$ORIGIN/${bin_to_lib}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The Qt view and the help document sit beside the plug-in, where it and the hosts look.
if(TARGET segora-qtview)
  install(TARGETS segora-qtview LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/segora3)
endif()
# The help document and its pictures do not depend on the machine: they go to the data folder,
# and the plug-in's folder links them, where the hosts and the document's own relative links
# look for them.
set(SEGORA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/segora3)
install(FILES ${PROJECT_BINARY_DIR}/SGRWIPE3.HTML DESTINATION ${SEGORA_DATA_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/gallery/ DESTINATION ${SEGORA_DATA_DIR}/gallery
        FILES_MATCHING PATTERN "*.png" PATTERN "COPYRIGHT.txt")
file(RELATIVE_PATH plugin_to_data /${CMAKE_INSTALL_LIBDIR}/segora3 /${SEGORA_DATA_DIR})
install(CODE "
  set(plugin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/segora3\")
  foreach(name SGRWIPE3.HTML gallery)
    message(STATUS \"Installing: \${plugin_dir}/\${name} -> ${plugin_to_data}/\${name}\")
    file(REMOVE_RECURSE \"\${plugin_dir}/\${name}\")
    file(CREATE_LINK ${plugin_to_data}/\${name} \"\${plugin_dir}/\${name}\" SYMBOLIC)
  endforeach()")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_SOURCE_DIR}/docs/user-script.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The studio finds the installed plug-in from its own folder when there is none beside it.
if(TARGET segora-studio)
  target_compile_definitions(segora-studio PRIVATE
                             SEGORA_PLUGIN_FROM_BINDIR="${bin_to_lib}/segora3/segora3.so")
endif()

# The .pc file names its prefix relative to itself, so it holds for any --prefix.
file(RELATIVE_PATH SEGORA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" SEGORA_PC_TO_PREFIX "${SEGORA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/segora3.pc.in ${PROJECT_BINARY_DIR}/segora3.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/segora3.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
