# The home screen's drawing: the hourglass frame and the dock's blurred glass.
zykvorn_bench(home_bench VIEWS SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/home_bench.cpp LIBS zykvorn_ui)
add_dependencies(home_bench zykvorn_assets)
# The home screen as a PNG over a still background, and a pixel comparison of two such
# pictures: what two builds draw, held against each other.
zykvorn_bench(home_picture OWN_MAIN SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/home_picture.cpp LIBS zykvorn_ui)
add_dependencies(home_picture zykvorn_assets)
