# Where a test can run. Linux builds every program and runs every case; the Windows build
# (cross-built, run under wine) leaves out what needs Linux itself, and skips by name the
# cases that need what wine does not give yet. Everything of the kind is in this file.

# Programs for Linux only: the desktops' proxy settings through gsettings and kwriteconfig,
# and the system ending the client through signals, its processes read from /proc.
set(ZYKVORN_LINUX_ONLY_TESTS desktop_proxy_tests session_endings_tests)
# Test files for Linux only, by name: the session on the Linux desktops, and cases that need
# a mount, inotify, POSIX sockets, /proc or POSIX permissions.
set(ZYKVORN_LINUX_ONLY_TEST_SOURCES session_desktop_test.cpp store_posix_test.cpp atomic_file_posix_test.cpp)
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

# What wine does not give yet: a Windows build of the stand-in core (it speaks POSIX
# sockets), curl.exe, and the openssl program that makes the test certificates.
set(zykvorn_no_core "needs the stand-in core, curl and the test certificates, none of which runs under wine yet")
set(zykvorn_no_pki "needs the test certificates, which the openssl program makes, and wine has none")
zykvorn_wine_skip(test_stand_tests "LocalHttpServer.AnswersPlainAndTlsRequestsFromCurl" "${zykvorn_no_core}")
zykvorn_wine_skip(import_download_tests "SubscriptionDownload.HttpsBodyInBase64OfJsonTakesTheAddressLabel" "${zykvorn_no_pki}")
zykvorn_wine_skip(import_download_tests "SubscriptionDownload.UntrustedCertificateFailsWithThePlatformsError" "${zykvorn_no_pki}")
zykvorn_wine_skip(import_download_tests "SubscriptionDownload.RedirectsAreFollowed" "${zykvorn_no_pki}")
zykvorn_wine_skip(import_download_tests "Table/SubscriptionHeaderForms.*" "${zykvorn_no_pki}")
zykvorn_wine_skip(xray_runtime_tests "XrayRuntimeTest.*" "${zykvorn_no_core}")
zykvorn_wine_skip(xray_runtime_tests "NodeProbeTest.*" "${zykvorn_no_core}")
zykvorn_wine_skip(xray_runtime_tests "TunnelTest.*" "${zykvorn_no_core}")
zykvorn_wine_skip(session_tests "*" "${zykvorn_no_core}")
zykvorn_wine_skip(window_session_tests "*" "${zykvorn_no_core}")
zykvorn_wine_skip(first_connection_tests "*" "${zykvorn_no_core}")
zykvorn_wine_skip(import_download_tests "SubscriptionDownload.HttpsToAPlainServerSaysToCheckTheScheme"
                  "wine's schannel, built on GnuTLS, reports plain HTTP met by a TLS handshake as a closed connection")
# The window under wine: no X11 query of what covers it, and no OpenGL context for the glass
# helper in wine on this virtual X server.
zykvorn_wine_skip(window_screenshots "WindowScreenshots.CoveredByAnotherWindowItStopsAndGoesOnWhenUncovered"
                  "a covered window is detected through X11 only")
zykvorn_wine_skip(window_screenshots "WindowScreenshots.GlassPanelsRunTheShader"
                  "wine on this virtual X server gives no OpenGL context, so the glass keeps its plain look")
# The glass helpers that misbehave are small shell scripts; the video is H.264, which wine's
# Media Foundation cannot decode.
set(zykvorn_script_helper "its stand-in glass helper is a shell script")
zykvorn_wine_skip(glass_tests "GlassImages.AHelperThatFailsLeavesThePlainPanelsAndIsNotStartedAgain" "${zykvorn_script_helper}")
zykvorn_wine_skip(glass_tests "GlassImages.AMissIsDrawnInOneHelperRunAndAWarmCacheStartsNoHelper" "${zykvorn_script_helper}")
zykvorn_wine_skip(glass_tests "GlassImages.ANewShaderOrPosterIsDrawnAnew" "${zykvorn_script_helper}")
zykvorn_wine_skip(glass_tests "LiquidGlassSurface.PanelsShareOneHelperRunInTheUsersCache" "${zykvorn_script_helper}")
zykvorn_wine_skip(glass_tests "HomeVideoBackground.TheShippedVideoPlaysAndCoversThePoster"
                  "wine's Media Foundation has no H.264 decoder")

# GoogleTest's filter that leaves out a program's skipped cases, or nothing.
function(zykvorn_wine_filter name out)
  set(filter)
  if(ZYKVORN_WINE_SKIPS_${name})
    string(JOIN ":" skipped ${ZYKVORN_WINE_SKIPS_${name}})
    set(filter --gtest_filter=-${skipped})
  endif()
  set(${out} ${filter} PARENT_SCOPE)
endfunction()

# A test program under wine: one CTest entry for the whole program, since every wine start
# costs most of a second, with the cases skipped above left out by GoogleTest's filter.
function(zykvorn_cross_test name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "" ${ARGN})
  zykvorn_wine_filter(${name} arguments)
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
