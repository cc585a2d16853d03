# window-render OUTDIR: draws the wizard's main window on each page, with its optional
# panels open, and its result panel after a successful and after a failed build.
add_executable(window-render ${CMAKE_CURRENT_LIST_DIR}/window-render.cpp)
target_link_libraries(window-render PRIVATE builder)
target_compile_definitions(window-render PRIVATE
    DISPERSA_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../fixtures"
    DISPERSA_STAGE_DIR="${DISPERSA_STAGE_DIR}")

# The main window's tests run the probe once.
if(TARGET test_builder)
    add_dependencies(test_builder window-render)
    target_compile_definitions(test_builder PRIVATE WINDOW_RENDER_PATH="$<TARGET_FILE:window-render>")
endif()
