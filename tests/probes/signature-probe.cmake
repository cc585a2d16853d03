# signature-probe [--trust DIR] FILE: verifies FILE's Authenticode signatures and prints the signers.
add_executable(signature-probe ${CMAKE_CURRENT_LIST_DIR}/signature_probe.cpp)
target_link_libraries(signature-probe PRIVATE common)
