# The Debian package: `cpack -G DEB` in a Release build (scripts/package.sh)
# makes quillmere_<version>-<revision>_<arch>.deb of everything the install
# step installs, under /usr, with what Debian wants of every package besides:
# the copyright notice and a changelog under /usr/share/doc/quillmere, and
# lintian's overrides, each with its reason (cmake/package-docs.cmake, run by
# cpack alone); the program is stripped (cmake/package-strip.cmake).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(QUILLMERE_PACKAGE_MAINTAINER "Korvane <maintainers@quillmere.invalid>" CACHE STRING
  "The Maintainer field of the Debian package: the name and address of whoever answers for it")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search a publisher's library and download the articles' PDFs")
# The long description, as package lists show it: one line of the control
# file each, an empty line between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION "\
Quillmere is a desktop program for researchers who collect full-text
articles from a scholarly publisher's online library. The publisher's site
is searched in the program's own browser; Quillmere harvests the result
pages into an analysis list, analyses each article to find its PDF, and
downloads the PDFs into a folder of the user's choice.

It names the files after the article titles or their addresses, resolves
name collisions, checks what really arrived by its leading bytes, fixes the
extension, waits when a site asks it to and queues failures again.

The user interface is in Simplified Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first package of each version; the changelog then goes by Debian's name.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLMERE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLMERE_HOMEPAGE})
# Depends: the packages of the shared libraries the program links, as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are in Chinese: without a font for it every caption is boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Read by cmake/package-docs.cmake.
set(CPACK_QUILLMERE_COPYRIGHT ${PROJECT_SOURCE_DIR}/resources/debian/copyright)
set(CPACK_QUILLMERE_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-docs.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-strip.cmake)

include(CPack)
