# The programs that are shipped linked as static position-independent
# executables on Linux: no dynamic loader runs, no library is looked up or
# bound, and the address space is still laid out at random as for any PIE.
# Binding libstdc++ at start is much of a small file's run; a fully static
# link would give up the random layout for little more (the figures:
# bench/README.md, the measurements behind the code's constants).
#
# The programs use nothing of the C library that a static link cannot
# carry (the name service, iconv, dlopen); the linker warns of any such
# call, and the warning fails the link. Sanitizer and fuzzing builds stay
# dynamic: their runtimes need it. The Windows build is static already
# (cmake/mingw-w64.cmake).
option(QUILLET_STATIC "Link the programs as static PIEs (Linux)" ON)
# Those linked so, for the package (cmake/Packaging.cmake).
set(QUILLET_STATIC_PROGRAMS "")

if(WIN32 OR NOT QUILLET_STATIC)
  return()
endif()
if(QUILLET_FUZZ OR "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES
                   "-fsanitize")
  message(STATUS "QUILLET_STATIC: a sanitizer build links dynamically")
  return()
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -static-pie QUILLET_LINKS_STATIC_PIE)
if(NOT QUILLET_LINKS_STATIC_PIE)
  message(STATUS "QUILLET_STATIC: the toolchain cannot link a static PIE; "
                 "the programs link dynamically")
  return()
endif()

foreach(program quillet quillet-html)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE -static-pie
                        LINKER:--fatal-warnings)
    list(APPEND QUILLET_STATIC_PROGRAMS ${program})
  endif()
endforeach()

# The benchmark's floor starts as the programs do, so that the start-up of
# a dynamic link counts in neither's time.
if(TARGET floor)
  target_link_options(floor PRIVATE -static-pie)
endif()
