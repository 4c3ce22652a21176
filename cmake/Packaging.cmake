# Installation and packages. On Linux, the two programs, their manual pages
# and the licence and changelog under the GNU directory names, and a Debian
# package:
#
#   cmake --install build --prefix P      P/bin/quillet,
#                                         P/bin/quillet-html,
#                                         P/share/man/man1/quillet.1.gz,
#                                         P/share/man/man1/quillet-html.1.gz,
#                                         P/share/doc/quillet/copyright,
#                                         P/share/doc/quillet/changelog.gz
#   cmake --build build --target package  build/quillet_<version>_<arch>.deb
#
# In the Windows build, a zip of the two programs, the README, the licence
# and the manual pages as plain text, all in one folder:
#
#   cpack -G ZIP --config build-windows/CPackConfig.cmake
#                                         quillet-<version>-win64.zip
#
# The version in every name, and in the manual page's footer, is the one of
# project().

# The programs, each with its manual page doc/<program>.1.
set(quillet_programs quillet quillet-html)

# The manual pages as installed, with the version in their footers.
set(doc_dir ${PROJECT_BINARY_DIR}/doc)
set(manual_pages "")
foreach(program IN LISTS quillet_programs)
  set(page ${doc_dir}/${program}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/doc/${program}.1
            -DOUTPUT=${page} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${program}.1
            ${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake
    COMMENT "Writing the manual page of ${program} ${PROJECT_VERSION}")
  list(APPEND manual_pages ${page})
endforeach()

if(WIN32)
  # The manual page and the licence as Windows text files.
  find_program(QUILLET_GROFF groff)
  if(NOT QUILLET_GROFF)
    message(FATAL_ERROR "The Windows build renders the manual page with "
                        "groff (Debian package groff-base)")
  endif()
  set(manual_texts "")
  foreach(program IN LISTS quillet_programs)
    set(text ${PROJECT_BINARY_DIR}/${program}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${QUILLET_GROFF}
              -DINPUT=${doc_dir}/${program}.1 -DOUTPUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${doc_dir}/${program}.1
              ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      COMMENT "Rendering the manual page as ${program}.txt")
    list(APPEND manual_texts ${text})
  endforeach()
  set(licence_text ${PROJECT_BINARY_DIR}/LICENSE.txt)
  add_custom_command(
    OUTPUT ${licence_text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE
            -DOUTPUT=${licence_text}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    COMMENT "Writing the licence as LICENSE.txt")
  add_custom_target(package_text ALL DEPENDS ${manual_texts} ${licence_text})

  install(TARGETS ${quillet_programs} RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${manual_texts} ${licence_text}
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME quillet)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME quillet-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# Debian's names and compression for what goes beside the program: the
# manual page and the changelog gzipped (-n: no name or time stamp, so that
# the same sources give the same bytes), the licence as the copyright file in
# Debian's machine-readable format.
find_program(QUILLET_GZIP gzip REQUIRED)
set(changelog ${doc_dir}/changelog)
set(copyright ${doc_dir}/copyright)
foreach(page IN LISTS manual_pages)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${QUILLET_GZIP} -9nkf ${page}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${page}")
endforeach()
list(TRANSFORM manual_pages APPEND .gz OUTPUT_VARIABLE manual_pages_gz)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${changelog}
  COMMAND ${QUILLET_GZIP} -9nf ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Compressing the changelog")
add_custom_command(
  OUTPUT ${copyright}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUTPUT=${copyright}
          -P ${PROJECT_SOURCE_DIR}/cmake/debian_copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/cmake/debian_copyright.cmake
  COMMENT "Writing the copyright file")
add_custom_target(package_docs ALL
                  DEPENDS ${manual_pages_gz} ${changelog}.gz ${copyright})

install(TARGETS ${quillet_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${manual_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${copyright} ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The project has no mail address of its own, and an invented one would lead
# nowhere: by default the field names the project alone, which lintian takes
# for a malformed contact (overridden below). A packager with an address
# sets "Name <address>" here, and the override goes.
set(QUILLET_MAINTAINER "Quillet"
    CACHE STRING "Maintainer field of the Debian package: \"Name <address>\"")

# What lintian reports and this package cannot meet, each finding overridden
# with its reason, which lintian shows beside it (--show-overrides). The
# overrides go into the package alone (component debian), not into a plain
# install.
set(lintian_overrides ${doc_dir}/lintian-overrides)
set(overrides "\
# The package is made from the project's own tree, not from a Debian source
# package: its changelog is the project's, in the Keep a Changelog form. One
# in Debian's form would need a mail address in every entry.
quillet: syntax-error-in-debian-changelog \"not a Debian changelog\" \
[usr/share/doc/quillet/changelog.gz:1]
")
if(NOT QUILLET_MAINTAINER MATCHES "<[^<>@]+@[^<>@]+>$")
  string(APPEND overrides "\
# The project has no mail address, and an invented one would lead nowhere:
# the field names the project alone.
quillet: malformed-contact Maintainer ${QUILLET_MAINTAINER}
")
endif()
if(QUILLET_STATIC_PROGRAMS)
  string(APPEND overrides "\
# The programs are static PIEs (cmake/StaticLink.cmake): position-independent
# like a shared library, with no interpreter and no library to load, which
# lintian takes for a shared library that names none of its own.
quillet: shared-library-lacks-prerequisites [usr/bin/*]
")
endif()
file(CONFIGURE OUTPUT ${lintian_overrides} CONTENT "${overrides}")
install(FILES ${lintian_overrides}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillet
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert WATCOM .IHP help files into plain-text listings and HTML")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet reads one help file in the WATCOM .IHP format and writes three
plain-text listings of it for reading and printing: the contents with page
numbers, the text with one numbered page per contents link, and a sorted
index grouped by initial. quillet-html writes the same help file as one HTML
page in which every link leads to its topic.")
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything a plain install gets, and the package's own component.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
# Directories in the package as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# The library dependencies are read off the binary where the tool for it
# exists; elsewhere the package names the C and C++ runtimes plainly. A
# static program has none.
if(NOT QUILLET_STATIC_PROGRAMS)
  find_program(QUILLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(QUILLET_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
endif()

include(CPack)

# The manual pages as installed render without a warning (groff, and mandoc
# where it is installed).
if(BUILD_TESTING)
  find_program(QUILLET_GROFF groff)
  find_program(QUILLET_MANDOC mandoc)
  if(QUILLET_GROFF)
    add_test(NAME ManualPage.RendersWithoutWarnings
             COMMAND ${CMAKE_COMMAND}
                     -DGROFF=${QUILLET_GROFF} -DMANDOC=${QUILLET_MANDOC}
                     -DPAGE=${doc_dir}/quillet.1
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_manual_page.cmake)
    add_test(NAME ManualPage.HtmlRendersWithoutWarnings
             COMMAND ${CMAKE_COMMAND}
                     -DGROFF=${QUILLET_GROFF} -DMANDOC=${QUILLET_MANDOC}
                     -DPAGE=${doc_dir}/quillet-html.1
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_manual_page.cmake)
    set_tests_properties(ManualPage.RendersWithoutWarnings
                         ManualPage.HtmlRendersWithoutWarnings
                         PROPERTIES TIMEOUT 60)
  endif()
endif()
