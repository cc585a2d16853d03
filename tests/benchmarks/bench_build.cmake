# bench_build: a whole build through the worker on a generated 200 MB setup program
# against wixl alone on the same production source; prints the ratio and the
# worker process's own peak memory.
add_executable(bench_build ${CMAKE_CURRENT_LIST_DIR}/bench_build.cpp)
target_link_libraries(bench_build PRIVATE builder benchmark::benchmark)
target_compile_definitions(bench_build PRIVATE
    DISPERSA_STAGE_DIR="${DISPERSA_STAGE_DIR}"
    DISPERSA_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../fixtures")
add_dependencies(bench_build wix_candle wix_light)
