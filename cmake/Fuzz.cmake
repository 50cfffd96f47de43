# Fuzz targets: one libFuzzer program per parser of what a camera, a file or
# the registry hands the library. Each calls the library's own parsing
# function on the fuzzer's bytes; nothing reaches a network or the registry.
#
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DQVCON_FUZZ=ON -DQVCON_BENCH=OFF
#   cmake --build build-fuzz --target qvcon_fuzz
#   build-fuzz/fuzz/fuzz_base64 fuzz/corpus/base64 -max_total_time=600
#
# Included from the top CMakeLists.txt once the library's targets exist.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QVCON_FUZZ needs clang (libFuzzer): configure with CC=clang-14 CXX=clang++-14")
endif()

set(QVCON_FUZZ_SANITIZERS "address,undefined")
set(QVCON_FUZZ_FLAGS -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)

# The library compiled again, instrumented for coverage and the sanitizers,
# so the ordinary targets of the same build folder stay as they are.
add_library(QvConFuzzObj OBJECT ${QVCON_SRC})
target_include_directories(QvConFuzzObj PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
                                               ${CMAKE_SOURCE_DIR}/siblings/include)
target_compile_definitions(QvConFuzzObj PRIVATE QVCON_BUILDING=1)
target_compile_options(QvConFuzzObj PRIVATE -include ${CMAKE_SOURCE_DIR}/include/QvCon.h
  -fsanitize=fuzzer-no-link,${QVCON_FUZZ_SANITIZERS} ${QVCON_FUZZ_FLAGS})

# fuzz/<parser>_fuzz.cpp builds fuzz_<parser> like the others.
file(GLOB QVCON_FUZZ_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
add_custom_target(qvcon_fuzz)
foreach(src ${QVCON_FUZZ_SRC})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "^(.+)_fuzz$" "fuzz_\\1" name ${name})
  add_executable(${name} ${src} $<TARGET_OBJECTS:QvConFuzzObj>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
                                             ${CMAKE_SOURCE_DIR}/siblings/include ${CMAKE_SOURCE_DIR}/fuzz)
  target_compile_definitions(${name} PRIVATE QVCON_BUILDING=1)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,${QVCON_FUZZ_SANITIZERS} ${QVCON_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,${QVCON_FUZZ_SANITIZERS})
  target_link_libraries(${name} PRIVATE QvInt QvFile QvSig QvSigV QvRange SQLite::SQLite3 Threads::Threads
                                        ${CMAKE_DL_LIBS})
  add_dependencies(qvcon_fuzz ${name})
endforeach()
