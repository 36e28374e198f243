# The installed tree: programs in bin/; the deliverables' libraries, agents
# and language libraries in lib/trevalo/, where the module loader looks
# beside itself, with the viewer runApp starts in lib/trevalo/viewers/;
# public headers in include/trevalo/. Run-time paths are
# relative to the installed file, so the tree works from any prefix.

set(TREVALO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/trevalo)
file(RELATIVE_PATH libdir_from_bindir /${CMAKE_INSTALL_BINDIR} /${TREVALO_INSTALL_LIBDIR})
# The run-time path of an installed program.
set(TREVALO_PROGRAM_RPATH "$ORIGIN/${libdir_from_bindir}")

# Programs people run (dialogshot draws the dialogs for translators and
# reviewers); zeruzovoru is also the program the front ends start,
# found beside them.
set(TREVALO_INSTALL_PROGRAMS trevalo zeruzovoru trvreg schemaext dispspec trvrun quarn-props dialogshot)
# Helper programs the deliverables start, below lib/trevalo/ (their run-time
# path is set where they are defined).
set(TREVALO_INSTALL_VIEWERS quikview)
set(TREVALO_INSTALL_LIBRARIES
  platform_base platform_registry platform_module platform_process platform_ui platform_gtk
  platform_ole platform_com platform_adsi
  trvcmn PTV_CMNDE trvidx trvjclient trvjclientDE ptvdll ptvdllDE trvfiles trvmail quarnadmin quarngadmin)
set(TREVALO_INSTALL_HEADER_DIRS common/include engine/include jclient/include dispatcher/include)

# Called once every component has defined its targets; a deliverable whose
# folder is not there yet is left out.
function(trevalo_install_rules)
  foreach(program IN LISTS TREVALO_INSTALL_PROGRAMS)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "${TREVALO_PROGRAM_RPATH}")
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
  foreach(viewer IN LISTS TREVALO_INSTALL_VIEWERS)
    if(TARGET ${viewer})
      install(TARGETS ${viewer} RUNTIME DESTINATION ${TREVALO_INSTALL_LIBDIR}/viewers)
    endif()
  endforeach()
  foreach(library IN LISTS TREVALO_INSTALL_LIBRARIES)
    if(TARGET ${library})
      set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${library} LIBRARY DESTINATION ${TREVALO_INSTALL_LIBDIR})
    endif()
  endforeach()
  foreach(dir IN LISTS TREVALO_INSTALL_HEADER_DIRS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir})
      install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevalo)
    endif()
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()
