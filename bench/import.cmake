# Subscription bodies of the largest size the import takes: a link list, the same in
# Base64, and an Xray configuration with 5000 outbounds.
zykvorn_bench(import_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import_bench.cpp LIBS zykvorn_import)
target_include_directories(import_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
