# Install layout: the executable lives in lib/vandrilex/ with its theme and
# icon beside it (it finds them next to /proc/self/exe); bin/vandrilex is a
# symbolic link to it. The desktop entry and the hicolor icons go to share/.
include(GNUInstallDirs)

set(VX_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/vandrilex)

if(TARGET vandrilex)
  install(TARGETS vandrilex RUNTIME DESTINATION ${VX_INSTALL_APPDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/theme/ DESTINATION ${VX_INSTALL_APPDIR}/theme)
  install(FILES ${CMAKE_SOURCE_DIR}/theme/vandrilex.ico DESTINATION ${VX_INSTALL_APPDIR})
  # A relative link, so the tree works from any prefix or DESTDIR.
  install(CODE "
    set(_bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${_bindir}\")
    file(RELATIVE_PATH _target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
         \"\${CMAKE_INSTALL_PREFIX}/${VX_INSTALL_APPDIR}/vandrilex\")
    file(REMOVE \"\${_bindir}/vandrilex\")
    file(CREATE_LINK \"\${_target}\" \"\${_bindir}/vandrilex\" SYMBOLIC)
    message(STATUS \"Installing: \${_bindir}/vandrilex -> \${_target}\")")
endif()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/vandrilex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(EXISTS ${CMAKE_SOURCE_DIR}/theme-src/icons/hicolor)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/theme-src/icons/hicolor/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
