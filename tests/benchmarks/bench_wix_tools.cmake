# bench_wix_tools: a package for a generated 200 MB setup program, built through the
# staged WiX stand-ins and through a plain wixl call on an equivalent source.
add_executable(bench_wix_tools
    ${CMAKE_CURRENT_LIST_DIR}/bench_wix_tools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../e2e/TemplateEdit.cpp)
target_include_directories(bench_wix_tools PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../e2e)
target_link_libraries(bench_wix_tools PRIVATE benchmark::benchmark Qt6::Core PkgConfig::LIBXML2)
target_compile_definitions(bench_wix_tools PRIVATE DISPERSA_STAGE_DIR="${DISPERSA_STAGE_DIR}")
add_dependencies(bench_wix_tools wix_candle wix_light)
