# The FireWire driver library's stand-in, built into a folder of its own that
# tests put in QVCON_PLUGIN_PATH (so that other tests find no FireWire
# library): libQv1394.so serves emulated FireWire cameras and their devices.
add_library(Qv1394 SHARED ${CMAKE_SOURCE_DIR}/tools/qv1394/qv1394.cpp)
target_include_directories(Qv1394 PRIVATE ${CMAKE_SOURCE_DIR}/tools/qv1394 ${CMAKE_SOURCE_DIR}/src
                                          ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(Qv1394 PRIVATE Threads::Threads)
set_target_properties(Qv1394 PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qv1394
                                        CXX_VISIBILITY_PRESET hidden)
add_dependencies(qvcon_tests Qv1394)
target_include_directories(qvcon_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/qv1394)
target_compile_definitions(qvcon_tests PRIVATE QVCON_QV1394_DIR="${CMAKE_BINARY_DIR}/qv1394")
