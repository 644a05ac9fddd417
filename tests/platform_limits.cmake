# Where a test can run. Linux builds every program and runs every case; the Windows build
# (cross-built, run under wine) leaves out what needs Linux itself, and skips by name the
# cases that need what wine does not give yet. Everything of the kind is in this file.

# Programs for Linux only: the desktops' proxy settings through gsettings and kwriteconfig,
# and the system ending the client through signals, its processes read from /proc.
set(ZYKVORN_LINUX_ONLY_TESTS desktop_proxy_tests session_endings_tests)
# Test files for Linux only, by name: the session on the Linux desktops, and cases that need
# a mount, inotify, POSIX sockets, /proc or POSIX permissions.
set(ZYKVORN_LINUX_ONLY_TEST_SOURCES session_desktop_test.cpp store_disk_full_test.cpp atomic_file_posix_test.cpp)
# Support files for Linux only: the desktops' sandbox, a server on POSIX sockets.
set(ZYKVORN_LINUX_ONLY_SUPPORT
    ${CMAKE_CURRENT_LIST_DIR}/support/desktop_proxy_sandbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/desktop_proxy_sandbox.h
    ${CMAKE_CURRENT_LIST_DIR}/support/flood_http_server.h)

# Cases skipped under wine, per program: a GoogleTest pattern, then the reason.
set(ZYKVORN_WINE_SKIPS)
macro(zykvorn_wine_skip program pattern reason)
  list(APPEND ZYKVORN_WINE_SKIPS_${program} "${pattern}")
  list(APPEND ZYKVORN_WINE_SKIP_REASONS "${program}: ${pattern}: ${reason}")
endmacro()

# A test program under wine: one CTest entry for the whole program, since every wine start
# costs most of a second, with the cases skipped above left out by GoogleTest's filter.
function(zykvorn_cross_test name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "" ${ARGN})
  set(arguments)
  if(ZYKVORN_WINE_SKIPS_${name})
    string(JOIN ":" skipped ${ZYKVORN_WINE_SKIPS_${name}})
    set(arguments --gtest_filter=-${skipped})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${arguments})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=${ZYKVORN_WINE_FONT_DIR};ZYKVORN_TEST_BIN=${CMAKE_BINARY_DIR}/bin")
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
endfunction()

# Qt for Windows on the offscreen platform draws text only with the fonts of this folder.
set(ZYKVORN_WINE_FONT_DIR "Z:/usr/share/fonts/truetype/dejavu" CACHE STRING
    "Fonts for the offscreen platform under wine")
