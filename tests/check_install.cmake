# Installs the build under a fresh prefix (once plainly, once under a folder
# whose name needs quoting in a command line) and checks what a desktop needs:
# the program, which starts; the icon in every size of the theme; a menu entry
# that desktop-file-validate accepts and that starts the installed program; the
# software-centre description, which appstreamcli accepts, of this version and
# launching that entry; and the manual page, which man reads without a warning.
# Arguments: BUILD_DIR, WORK_DIR, APP_ID, VERSION.
find_program(VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
find_program(MAN man REQUIRED)
set(sizes 16 22 24 32 48 64 128 256 512)
foreach(prefix "${WORK_DIR}/plain" "${WORK_DIR}/with space's \$\"quotes\" & 100%")
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed under ${prefix}")
  endif()

  set(program "${prefix}/bin/quillmere")
  execute_process(COMMAND "${program}" --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT version MATCHES "^Quillmere ")
    message(FATAL_ERROR "the installed program does not start: ${result} ${version}")
  endif()
  foreach(size ${sizes})
    if(NOT EXISTS "${prefix}/share/icons/hicolor/${size}x${size}/apps/quillmere.png")
      message(FATAL_ERROR "no ${size}x${size} icon under ${prefix}")
    endif()
  endforeach()
  if(NOT EXISTS "${prefix}/share/icons/hicolor/scalable/apps/quillmere.svg")
    message(FATAL_ERROR "no scalable icon under ${prefix}")
  endif()

  set(entry "${prefix}/share/applications/${APP_ID}.desktop")
  execute_process(COMMAND ${VALIDATE} "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR said MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate rejects ${entry}:\n${said}")
  endif()
  # The command line of the entry, unquoted as a desktop would, is the program.
  file(STRINGS "${entry}" exec REGEX "^Exec=")
  string(REGEX REPLACE "^Exec=" "" exec "${exec}")
  string(REPLACE "\\\\" "\\" exec "${exec}")
  string(REPLACE "%%" "%" exec "${exec}")
  if(exec MATCHES "^\"(.*)\"$")
    string(REGEX REPLACE "\\\\([\"`$\\\\])" "\\1" exec "${CMAKE_MATCH_1}")
  endif()
  if(NOT exec STREQUAL program)
    message(FATAL_ERROR "the entry starts \"${exec}\", not \"${program}\"")
  endif()
  file(STRINGS "${entry}" icon REGEX "^Icon=")
  if(NOT icon STREQUAL "Icon=quillmere")
    message(FATAL_ERROR "the entry's icon is \"${icon}\"")
  endif()

  set(metainfo "${prefix}/share/metainfo/${APP_ID}.metainfo.xml")
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net "${metainfo}"
    RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli rejects ${metainfo}:\n${said}")
  endif()
  file(READ "${metainfo}" description)
  foreach(expected "<id>${APP_ID}</id>" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
      "<release version=\"${VERSION}\"" "<summary xml:lang=\"zh-CN\">" "<p xml:lang=\"zh-CN\">")
    string(FIND "${description}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${metainfo} lacks ${expected}")
    endif()
  endforeach()

  set(page "${prefix}/share/man/man1/quillmere.1.gz")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 ${MAN} --warnings -l "${page}"
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man reads ${page} with warnings:\n${warnings}")
  endif()
  foreach(expected "QUILLMERE(1)" "--data-folder" "--home-page" "--resume-lists" "EXIT STATUS" "Quillmere ${VERSION}")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the manual page lacks ${expected}")
    endif()
  endforeach()
endforeach()
