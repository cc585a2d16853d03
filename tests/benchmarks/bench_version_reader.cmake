# bench_version_reader: reading version information from executables, and splitting
# command lines, as the page checks and the tool runs do them.
add_executable(bench_version_reader ${CMAKE_CURRENT_LIST_DIR}/bench_version_reader.cpp)
target_link_libraries(bench_version_reader PRIVATE benchmark::benchmark common)
target_compile_definitions(bench_version_reader PRIVATE
    DISPERSA_FIXTURES_DIR="${CMAKE_CURRENT_LIST_DIR}/../fixtures")
