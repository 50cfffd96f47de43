# The 10-Gigabit network driver library's stand-in, built into a folder of its
# own that tests put in QVCON_PLUGIN_PATH (so that other tests find no
# driver): libQv10g.so serves the device "\\.\Qv10g".
add_library(Qv10g SHARED ${CMAKE_SOURCE_DIR}/tools/qv10g/qv10g.cpp)
target_include_directories(Qv10g PRIVATE ${CMAKE_SOURCE_DIR}/tools/qv10g ${CMAKE_SOURCE_DIR}/src
                                         ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(Qv10g PRIVATE Threads::Threads)
set_target_properties(Qv10g PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qv10g
                                       CXX_VISIBILITY_PRESET hidden)
add_dependencies(qvcon_tests Qv10g)
target_include_directories(qvcon_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/qv10g)
target_compile_definitions(qvcon_tests PRIVATE QVCON_QV10G_DIR="${CMAKE_BINARY_DIR}/qv10g")
