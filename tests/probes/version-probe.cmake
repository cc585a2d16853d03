# version-probe FILE: the file's version text, then its product name and description
# (or the version reader's error), on one line.
add_executable(version-probe ${CMAKE_CURRENT_LIST_DIR}/version-probe.cpp)
target_link_libraries(version-probe PRIVATE common)

# The common tests run the probe on every fixture.
if(TARGET test_common)
    add_dependencies(test_common version-probe)
    target_compile_definitions(test_common PRIVATE VERSION_PROBE_PATH="$<TARGET_FILE:version-probe>")
endif()
