# Installation and packages. On Linux, the program and its manual page under
# the GNU directory names (bin/, share/man/man1/), and a Debian package:
#
#   cmake --install build --prefix P      P/bin/quillet, P/share/man/man1/quillet.1
#   cmake --build build --target package  build/quillet_<version>_<arch>.deb
#
# In the Windows build, a zip of the program, the README and the manual page
# as plain text, all in one folder:
#
#   cpack -G ZIP --config build-windows/CPackConfig.cmake
#                                         quillet-<version>-win64.zip

if(WIN32)
  # The manual page as a Windows text file, from the same doc/quillet.1.
  find_program(QUILLET_GROFF groff)
  if(NOT QUILLET_GROFF)
    message(FATAL_ERROR "The Windows build renders the manual page with "
                        "groff (Debian package groff-base)")
  endif()
  set(manual_text ${PROJECT_BINARY_DIR}/quillet.txt)
  add_custom_command(
    OUTPUT ${manual_text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${QUILLET_GROFF}
            -DINPUT=${PROJECT_SOURCE_DIR}/doc/quillet.1 -DOUTPUT=${manual_text}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/quillet.1
            ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    COMMENT "Rendering the manual page as quillet.txt")
  add_custom_target(manual_text ALL DEPENDS ${manual_text})

  install(TARGETS quillet RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${manual_text} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME quillet)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME quillet-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/quillet.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QUILLET_MAINTAINER "Quillet maintainers <maintainers@quillet.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert WATCOM .IHP help files into plain-text listings")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet reads one help file in the WATCOM .IHP format and writes three
plain-text listings of it for reading and printing: the contents with page
numbers, the text with one numbered page per contents link, and a sorted
index grouped by initial.")
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories in the package as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# The library dependencies are read off the binary where the tool for it
# exists; elsewhere the package names the C and C++ runtimes plainly.
find_program(QUILLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)

# The manual page renders without a warning (groff, and mandoc where it is
# installed).
if(BUILD_TESTING)
  find_program(QUILLET_GROFF groff)
  find_program(QUILLET_MANDOC mandoc)
  if(QUILLET_GROFF)
    add_test(NAME ManualPage.RendersWithoutWarnings
             COMMAND ${CMAKE_COMMAND}
                     -DGROFF=${QUILLET_GROFF} -DMANDOC=${QUILLET_MANDOC}
                     -DPAGE=${PROJECT_SOURCE_DIR}/doc/quillet.1
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_manual_page.cmake)
  endif()
endif()
