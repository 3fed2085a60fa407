# Run by cpack on the laid-out package before it is made (CPACK_PRE_BUILD_SCRIPTS
# in cmake/packaging.cmake): strips the program as Debian's own packages are,
# without its symbols and without the compiler's notes (.comment, .note).
find_program(STRIP strip REQUIRED)
foreach(dir IN LISTS CPACK_TEMPORARY_INSTALL_DIRECTORY)
  set(program "${dir}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/quillmere")
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "no program to strip at ${program}")
  endif()
  execute_process(COMMAND "${STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip failed on ${program}")
  endif()
endforeach()
