# settings-start [ACTION...]: one start of the program from the probe's own folder, what
# the window shows, the actions done as a user does them, then Exit.
add_executable(settings-start ${CMAKE_CURRENT_LIST_DIR}/settings-start.cpp)
target_link_libraries(settings-start PRIVATE builder Qt6::Test)

# The end-to-end tests start copies of it as the program.
if(TARGET test_e2e)
    add_dependencies(test_e2e settings-start)
    target_compile_definitions(test_e2e PRIVATE SETTINGS_START_PATH="$<TARGET_FILE:settings-start>")
endif()
