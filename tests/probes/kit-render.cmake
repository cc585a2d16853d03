# kit-render OUTDIR: draws the themed control kit (header with step tabs tied to a
# notebook, footer buttons, glyph buttons in each state, the progress bar) to PNG files.
add_executable(kit-render ${CMAKE_CURRENT_LIST_DIR}/kit-render.cpp)
target_link_libraries(kit-render PRIVATE controls)

# The kit's tests run the probe once.
if(TARGET test_controls)
    add_dependencies(test_controls kit-render)
    target_compile_definitions(test_controls PRIVATE KIT_RENDER_PATH="$<TARGET_FILE:kit-render>")
endif()
