# The Xray engine: building and writing a large configuration, and a latency scan
# through the stand-in core of the test stand (so it needs the test helpers).
if(TARGET zykvorn_test_support AND TARGET standin_core)
  find_package(GTest REQUIRED)
  zykvorn_bench(xray_bench OWN_MAIN SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xray_bench.cpp LIBS zykvorn_xray zykvorn_test_support)
  add_dependencies(xray_bench standin_core)
endif()
