# The home screen's drawing: the hourglass frame and the dock's blurred glass.
zykvorn_bench(home_bench VIEWS SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/home_bench.cpp LIBS zykvorn_ui)
add_dependencies(home_bench zykvorn_assets)
