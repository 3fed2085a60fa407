# Run by cpack alone while it lays out the Debian package (CPACK_INSTALL_SCRIPTS
# in cmake/packaging.cmake), not by a plain install: the copyright notice and
# the Debian changelog, whose entry is this version, written now; and lintian's
# overrides.
if("$ENV{DESTDIR}" STREQUAL "")
  message(FATAL_ERROR "the package's documents are laid out by cpack, which sets DESTDIR")
endif()
set(doc "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")

file(COPY_FILE "${CPACK_QUILLMERE_COPYRIGHT}" "${doc}/copyright")

# The date honours SOURCE_DATE_EPOCH, for a package made again the same.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(WRITE "${doc}/changelog.Debian"
  "${CPACK_PACKAGE_NAME} (${version}) bookworm; urgency=medium\n"
  "\n"
  "  * Quillmere ${CPACK_PACKAGE_VERSION} for Debian 12.\n"
  "\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND "${GZIP}" -9 -n -f "${doc}/changelog.Debian" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${doc}/changelog.Debian")
endif()
foreach(file copyright changelog.Debian.gz)
  file(CHMOD "${doc}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(CHMOD "${doc}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(overrides "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_QUILLMERE_LINTIAN_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
