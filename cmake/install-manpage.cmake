# Installs the manual page compressed with gzip -9n (no name or time in the
# header, so the same page always gives the same file), as manual pages are
# kept. The project's install step sets MANPAGE_SOURCE (the page) and
# MANPAGE_DIR (relative to the prefix, or absolute).
if(IS_ABSOLUTE "${MANPAGE_DIR}")
  set(dir "$ENV{DESTDIR}${MANPAGE_DIR}")
else()
  set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${MANPAGE_DIR}")
endif()
get_filename_component(name "${MANPAGE_SOURCE}" NAME)
set(page "${dir}/${name}.gz")
message(STATUS "Installing: ${page}")

find_program(GZIP gzip REQUIRED)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${GZIP}" -9 -n -c "${MANPAGE_SOURCE}" OUTPUT_FILE "${page}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not write ${page}")
endif()
file(CHMOD "${page}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${page}")
