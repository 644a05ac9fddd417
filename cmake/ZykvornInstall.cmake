# What a user gets: `cmake --install` lays out a folder that runs as it is. On Windows it
# holds the two programs, the Qt DLLs and plugin folders beside them, the runtime DLLs,
# the assets and the licence notices; scripts/package-windows.sh zips it.

install(TARGETS zykvorn zykvorn_glass RUNTIME DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets ${PROJECT_SOURCE_DIR}/shaders DESTINATION .)

# The core, when the build was given one.
if(ZYKVORN_XRAY_DIR)
  install(FILES ${ZYKVORN_XRAY_DIR}/${core_file} ${ZYKVORN_XRAY_DIR}/geoip.dat ${ZYKVORN_XRAY_DIR}/geosite.dat
          DESTINATION assets/xray/${core_platform})
endif()

if(NOT WIN32)
  return()
endif()

# Qt's DLLs and the plugins the client loads, in the folders beside the executable where
# Qt looks for them: the Windows platform and style, JPEG and GIF for the poster and the
# animation, Windows' own TLS for https subscriptions, and Media Foundation for the video.
foreach(module Core Gui Widgets Network OpenGL Multimedia)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
set(zykvorn_qt_plugins
    platforms QWindowsIntegrationPlugin
    styles QWindowsVistaStylePlugin
    imageformats QJpegPlugin
    imageformats QGifPlugin
    imageformats QICOPlugin
    tls QSchannelBackendPlugin
    multimedia QWindowsMediaPlugin)
while(zykvorn_qt_plugins)
  list(POP_FRONT zykvorn_qt_plugins folder plugin)
  install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${folder})
endwhile()

# libcrypto and the MinGW runtime, from the SDK's bin folder beside Qt's DLLs.
get_target_property(zykvorn_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT zykvorn_qt_core_dll)
  get_target_property(zykvorn_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(zykvorn_sdk_bin ${zykvorn_qt_core_dll} DIRECTORY)
foreach(dll libcrypto-3-x64.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  install(FILES ${zykvorn_sdk_bin}/${dll} DESTINATION .)
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/windows/licenses/ DESTINATION licenses)
