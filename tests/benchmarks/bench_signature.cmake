# bench_signature: verifies a large signed executable it makes itself and compares the
# throughput with `openssl dgst -sha256` of the same file. Size: DISPERSA_BENCH_MB (256).
add_executable(bench_signature ${CMAKE_CURRENT_LIST_DIR}/bench_signature.cpp)
target_link_libraries(bench_signature PRIVATE winapi OpenSSL::Crypto Qt6::Core benchmark::benchmark)
target_compile_definitions(bench_signature PRIVATE
    DISPERSA_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../fixtures")
