# build-probe PROGRAM_DIR SETUP SETUPCONFIG PACKAGE [--tasks TLCONFIG] [--brand FILE]:
# one build through the build worker, its reports one per line, then the result.
add_executable(build-probe ${CMAKE_CURRENT_LIST_DIR}/build-probe.cpp)
target_link_libraries(build-probe PRIVATE builder)

# The worker's tests run the probe.
if(TARGET test_builder)
    add_dependencies(test_builder build-probe)
    target_compile_definitions(test_builder PRIVATE BUILD_PROBE_PATH="$<TARGET_FILE:build-probe>")
endif()
