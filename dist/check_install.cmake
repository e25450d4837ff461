# Installs the build in BUILD_DIR under PREFIX and checks the installed layout. Run by ctest.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(desktop ${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
foreach(installed ${BINDIR}/sqlite-workbench ${DATADIR}/applications/${APP_ID}.desktop
                  ${DATADIR}/icons/hicolor/scalable/apps/${APP_ID}.svg
                  ${DATADIR}/metainfo/${APP_ID}.metainfo.xml
                  ${DATADIR}/sqlite-workbench/translations/workbench_en.qm)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# The entry starts the installed program with the file it is given, and offers it for SQLite files.
file(STRINGS ${desktop} exec REGEX "^Exec=")
file(STRINGS ${desktop} icon REGEX "^Icon=")
file(STRINGS ${desktop} mime REGEX "^MimeType=")
if(NOT exec STREQUAL "Exec=sqlite-workbench %f" OR NOT icon STREQUAL "Icon=${APP_ID}"
   OR NOT mime MATCHES "application/vnd\\.sqlite3" OR NOT mime MATCHES "application/x-sqlite3")
  message(FATAL_ERROR "desktop entry: ${exec} ${icon} ${mime}")
endif()

if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects ${desktop}")
  endif()
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli rejects ${metainfo}")
  endif()
endif()
