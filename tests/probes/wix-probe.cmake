# wix-probe FILE [OUT]: the WiX model's view of a source file, element by element.
add_executable(wix-probe ${CMAKE_CURRENT_LIST_DIR}/wix-probe.cpp ${CMAKE_CURRENT_LIST_DIR}/WixWalk.h)
target_include_directories(wix-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wix-probe PRIVATE wix)
if(TARGET test_wix)
    # The model's tests run the probe itself on bad input.
    add_dependencies(test_wix wix-probe)
    target_compile_definitions(test_wix PRIVATE WIX_PROBE_PATH="$<TARGET_FILE:wix-probe>")
    target_include_directories(test_wix PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
