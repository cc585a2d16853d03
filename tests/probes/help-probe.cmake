# help-probe CHMFILE CONTEXT: the path inside the help file of the topic the context
# opens, then that topic's title.
add_executable(help-probe ${CMAKE_CURRENT_LIST_DIR}/help-probe.cpp)
target_link_libraries(help-probe PRIVATE chmfile)
set_target_properties(help-probe PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# The help-file tests run the probe.
if(TARGET test_htmlhelp)
    add_dependencies(test_htmlhelp help-probe)
    target_compile_definitions(test_htmlhelp PRIVATE HELP_PROBE_PATH="$<TARGET_FILE:help-probe>")
endif()
