# `cmake --install` (and `make install`): the two programs and the desktop's files in their
# freedesktop places. The desktop entry, the icon and the metadata share the application id.
include(GNUInstallDirs)
set(KETL_APP_ID org.ketl_authenticator.Authenticator)
set(KETL_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR}/desktop)

configure_file(${KETL_DESKTOP_DIR}/${KETL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/desktop/${KETL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS authenticator authenticator-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The entry starts the program from the prefix it is installed under, which `--prefix` may
# choose only at install time.
install(CODE "
  set(KETL_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/authenticator\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${KETL_APP_ID}.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${KETL_DESKTOP_DIR}/${KETL_APP_ID}.desktop.in\" \"\${entry}\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/desktop/${KETL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KETL_DESKTOP_DIR}/${KETL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${KETL_DESKTOP_DIR}/${KETL_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
