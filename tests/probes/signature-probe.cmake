# signature-probe [--trust DIR] FILE: verifies FILE's Authenticode signatures and prints the signers.
add_executable(signature-probe ${CMAKE_CURRENT_LIST_DIR}/signature_probe.cpp)
target_link_libraries(signature-probe PRIVATE common)

# The signature reader's tests run the probe.
if(TARGET test_common)
    add_dependencies(test_common signature-probe)
    target_compile_definitions(test_common PRIVATE SIGNATURE_PROBE_PATH="$<TARGET_FILE:signature-probe>")
endif()
