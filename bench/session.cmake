# The connect and disconnect cycle runs through the test stand, so it exists only in
# builds that have the tests.
if(TARGET zykvorn_test_support)
  zykvorn_bench(session_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/session_bench.cpp
                LIBS zykvorn_app zykvorn_test_support)
  add_dependencies(session_bench standin_core)
endif()
