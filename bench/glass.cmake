# The glass panels of the title bar (OpenGL: run under Xvfb with Mesa where there is no
# display) and the composition of the home background for one video frame.
zykvorn_bench(glass_bench OWN_MAIN SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/glass_bench.cpp LIBS zykvorn_ui zykvorn_glass_render)
add_dependencies(glass_bench zykvorn_assets)
