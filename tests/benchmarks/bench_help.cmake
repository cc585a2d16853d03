# bench_help: opening the help window on crafted help files (a small one and one with
# contents nested 20,000 lists deep and 5,000 index entries), with the window's peak
# memory, and reading those contents and that index alone.
add_executable(bench_help ${CMAKE_CURRENT_LIST_DIR}/bench_help.cpp)
target_link_libraries(bench_help PRIVATE chmfile Qt6::Widgets benchmark::benchmark)
target_include_directories(bench_help PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
set_target_properties(bench_help PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_compile_definitions(bench_help PRIVATE
    DISPERSA_STAGE_DIR="${DISPERSA_STAGE_DIR}"
    DISPERSA_FIXTURES_DIR="${CMAKE_CURRENT_LIST_DIR}/../fixtures")
add_dependencies(bench_help hhctrl)
