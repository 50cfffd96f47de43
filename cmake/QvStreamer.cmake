# The streamer library's stand-in, each build in a folder of its own that
# tests put in QVCON_PLUGIN_PATH: libQvStreamer.so serves streamer cameras
# through the emulated camera's command layer; the lite build lacks the
# pass-through targets, as an older streamer library does.
foreach(variant QvStreamer QvStreamerLite)
  add_library(${variant} SHARED ${CMAKE_SOURCE_DIR}/tools/qvstreamer/qvstreamer.cpp)
  target_include_directories(${variant} PRIVATE ${CMAKE_SOURCE_DIR}/siblings/include
                                                ${CMAKE_SOURCE_DIR}/tools/qvstreamer
                                                ${CMAKE_SOURCE_DIR}/tools/qvcam/lib)
  target_link_libraries(${variant} PRIVATE qvcam_emu Threads::Threads)
  # Its own copy of the emulated camera never binds to the test program's.
  target_link_options(${variant} PRIVATE -Wl,-Bsymbolic)
  # No soname: a plain-name load must not find the copy a test opened by its path.
  set_target_properties(${variant} PROPERTIES OUTPUT_NAME QvStreamer NO_SONAME ON)
endforeach()
set_target_properties(QvStreamer PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qvstreamer)
set_target_properties(QvStreamerLite PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qvstreamer-lite)
target_compile_definitions(QvStreamerLite PRIVATE QVSTREAMER_LITE=1)

add_dependencies(qvcon_tests QvStreamer QvStreamerLite)
target_include_directories(qvcon_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/qvstreamer)
target_compile_definitions(qvcon_tests PRIVATE QVCON_STREAMER_DIR="${CMAKE_BINARY_DIR}/qvstreamer"
                                               QVCON_STREAMER_LITE_DIR="${CMAKE_BINARY_DIR}/qvstreamer-lite")
