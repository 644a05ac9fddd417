# The settings page and the latency dialog on the offscreen platform.
if(TARGET zykvorn_ui)
  zykvorn_bench(settings_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_bench.cpp LIBS zykvorn_ui VIEWS)
  add_dependencies(settings_bench zykvorn_assets)
endif()
