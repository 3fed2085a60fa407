# What the install step puts under the prefix (cmake --install, scripts/install.sh
# and the Debian package alike): the program, its menu entry, its icon in the
# sizes of the desktop's icon theme, its description for software centres
# (AppStream) and its manual page.
include(GNUInstallDirs)

# The program's id on the desktop, in reverse-DNS form: it names the menu entry
# (<id>.desktop) and the software-centre description (<id>.metainfo.xml), and
# the program gives it to the desktop so that its windows are matched to the
# entry and its icon. The maker's site is the one the About window names.
set(QUILLMERE_APP_ID invalid.quillmere.Quillmere)
set(QUILLMERE_HOMEPAGE https://quillmere.invalid/)
# The site serves the pictures of resources/screenshots/ under screenshots/.
set(QUILLMERE_SCREENSHOT_URL ${QUILLMERE_HOMEPAGE}screenshots/cover.png)
target_compile_definitions(quillmere PRIVATE QUILLMERE_APP_ID="${QUILLMERE_APP_ID}")

install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The icon sizes are rendered by resources/art/make_icons.sh.
set(DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)
install(DIRECTORY ${DESKTOP_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/resources/art/icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME quillmere.svg)

configure_file(${DESKTOP_DIR}/quillmere.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${QUILLMERE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${QUILLMERE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The menu entry names the installed program by its full path, which is known
# only when installing.
install(CODE "set(ENTRY_TEMPLATE \"${DESKTOP_DIR}/quillmere.desktop.in\")
  set(ENTRY_NAME \"${QUILLMERE_APP_ID}.desktop\")
  set(ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install-entry.cmake)

# The manual page, installed compressed as manual pages are kept.
if(UNIX)
  configure_file(${PROJECT_SOURCE_DIR}/resources/man/quillmere.1.in ${PROJECT_BINARY_DIR}/man/quillmere.1 @ONLY)
  install(CODE "set(MANPAGE_SOURCE \"${PROJECT_BINARY_DIR}/man/quillmere.1\")
  set(MANPAGE_DIR \"${CMAKE_INSTALL_MANDIR}/man1\")")
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install-manpage.cmake)
endif()
