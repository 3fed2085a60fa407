# Writes the desktop entry when the program is installed (cmake --install),
# naming the installed program by its full path so that the menu starts it
# whatever PATH holds. The project's install step sets ENTRY_TEMPLATE,
# ENTRY_NAME (the entry's file name), ENTRY_BINDIR and ENTRY_DATADIR (relative
# to the prefix, or absolute).
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${ENTRY_${dir}}")
    set(${dir} "${ENTRY_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${ENTRY_${dir}}")
  endif()
endforeach()
set(program "${BINDIR}/quillmere")
if(program MATCHES "[\r\n\t]")
  message(FATAL_ERROR "A desktop entry cannot name a program at \"${program}\"")
endif()

# TryExec is a plain string; Exec is a command line: a path with any character
# beyond the plain ones goes in double quotes, with ", `, $ and \ escaped, and
# then, as every string of the entry, with \ escaped once more. A % is doubled.
string(REPLACE "\\" "\\\\" QUILLMERE_TRYEXEC "${program}")
set(exec "${program}")
if(exec MATCHES "[^A-Za-z0-9/._+-]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" QUILLMERE_EXEC "${exec}")

set(entry "$ENV{DESTDIR}${DATADIR}/applications/${ENTRY_NAME}")
message(STATUS "Installing: ${entry}")
configure_file("${ENTRY_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
