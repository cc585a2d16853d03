# bench_wix: loading, binding and walking a 10 MB WiX source beside libxml2's own parse.
add_executable(bench_wix ${CMAKE_CURRENT_LIST_DIR}/bench_wix.cpp)
target_include_directories(bench_wix PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../probes)
target_link_libraries(bench_wix PRIVATE wix benchmark::benchmark PkgConfig::LIBXML2)
