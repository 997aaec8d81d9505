# Install layout: the executable lives in lib/vandrilex/ with its two themes
# (theme/ dark, theme-light/ light, which names the dark one's fonts) and its
# icon beside it (it finds them next to /proc/self/exe); bin/vandrilex is a
# symbolic link to it. The desktop entry, the hicolor icons, the AppStream
# metadata and the package documents go to share/.
include(GNUInstallDirs)

# A private directory of the program, not a library directory: no multiarch
# triplet even where GNUInstallDirs would add one.
set(VX_INSTALL_APPDIR lib/vandrilex)
set(VX_APPSTREAM_ID bg.vandrilex.Vandrilex)

if(TARGET vandrilex)
  install(TARGETS vandrilex RUNTIME DESTINATION ${VX_INSTALL_APPDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/theme/ DESTINATION ${VX_INSTALL_APPDIR}/theme)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/theme-light/ DESTINATION ${VX_INSTALL_APPDIR}/theme-light)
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

# The screenshots are published under the service's site, beside the version
# that the metainfo names.
configure_file(${CMAKE_SOURCE_DIR}/packaging/${VX_APPSTREAM_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${VX_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VX_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the changelog and the manual page compressed without a time stamp (gzip -n).
find_program(VX_GZIP gzip)
if(VX_GZIP)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${VX_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog
            > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
    VERBATIM)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/vandrilex.1.in
                 ${CMAKE_BINARY_DIR}/packaging/vandrilex.1 @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/vandrilex.1.gz
    COMMAND ${VX_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/vandrilex.1
            > ${CMAKE_BINARY_DIR}/packaging/vandrilex.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/vandrilex.1
    VERBATIM)
  add_custom_target(vx_package_docs ALL
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/vandrilex.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vandrilex)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/vandrilex.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vandrilex)

# cpack -G DEB (scripts/build-deb): a package that installs to /usr.
set(CPACK_PACKAGE_NAME vandrilex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vandrilex)
set(CPACK_PACKAGE_CONTACT "Vandrilex <desktop@vandrilex.bg>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VX_SERVICE_URL})
# Libraries from the binary; the ones it opens on demand (libcurl from the
# version that knows CURLOPT_PROTOCOLS_STR, gspell, libnotify, libsecret),
# which the binary no longer names; then what the program runs or reads:
# fc-cache after installing the theme's fonts, the system CA bundle, xdg-open
# for the browser.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4 (>= 7.85.0), libgspell-1-2, libnotify4, libsecret-1-0, fontconfig, ca-certificates, xdg-utils")
# Spell checking of questions is on only with the Bulgarian dictionary.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-bg")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "legal assistant for Bulgarian law and court practice
Vandrilex answers legal questions in a chat, with the laws and court
practice it cites, the date as of which the law was applied and notes on
later amendments. It keeps your documents on the service, checks them for
legality, turns photographed pages into a PDF and fills document templates.
An account on the service is needed.
.
Вандрилекс е правен асистент за българското законодателство: отговаря на
правни въпроси в разговор с цитираните закони и съдебна практика, датата,
към която е приложен законът, и бележки за по-късни изменения. Пази
документите ви в услугата, проверява ги за законност, превръща снимани
страници в PDF и попълва образци на документи. Нужен е профил в услугата.")
include(CPack)

# The desktop entry and the metainfo checked on every ctest run as well.
if(VX_BUILD_TESTS)
  add_test(NAME test_packaging
           COMMAND sh -c "command -v desktop-file-validate >/dev/null && command -v appstreamcli >/dev/null || { echo 'desktop-file-utils or appstream missing; skipped'; exit 77; }; desktop-file-validate \"$1\" && appstreamcli validate --no-net \"$2\""
                   sh ${CMAKE_SOURCE_DIR}/packaging/vandrilex.desktop
                   ${CMAKE_BINARY_DIR}/packaging/${VX_APPSTREAM_ID}.metainfo.xml)
  set_tests_properties(test_packaging PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
endif()
