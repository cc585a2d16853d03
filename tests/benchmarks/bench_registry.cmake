# bench_registry: the registry store's reads and durable writes, and the locale
# selection of the start-up that stands on them.
add_executable(bench_registry ${CMAKE_CURRENT_LIST_DIR}/bench_registry.cpp)
target_link_libraries(bench_registry PRIVATE benchmark::benchmark common)
