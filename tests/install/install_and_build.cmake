# Installs the built tree into a prefix of this test's own and builds the
# outside client against it twice, the way other projects would: through
# find_package(QvCon) and through pkg-config. Both programs must run from the
# installed library and print the library's status texts.
#
# Arguments: BUILD_DIR (the built tree), WORK_DIR (this test's folder, emptied
# first), CLIENT_DIR (the outside client's sources), INCLUDE_DIR (the
# interface headers of the source tree), LIBDIR (the library folder below the
# prefix), CC (C compiler), GENERATOR and MAKE_PROGRAM (of the built tree),
# CLIENT_FLAGS (compile and link flags the client needs, may be empty) and
# VERSION (the project's version).
foreach(arg BUILD_DIR WORK_DIR CLIENT_DIR INCLUDE_DIR LIBDIR CC GENERATOR VERSION)
  if(NOT DEFINED ${arg} OR "${${arg}}" STREQUAL "")
    message(FATAL_ERROR "install_and_build.cmake needs -D${arg}=...")
  endif()
endforeach()
separate_arguments(client_flags UNIX_COMMAND "${CLIENT_FLAGS}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(libdir "${prefix}/${LIBDIR}")

# A step that must succeed; its output goes into the test's log when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

# ---- Install. A DESTDIR from the caller's environment would move the tree
# out of the prefix.
run("cmake --install" ${CMAKE_COMMAND} -E env --unset=DESTDIR
  ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# Every library under its full version, with the soname link and the link for
# the linker, and the soname that clients record.
foreach(lib QvCon QvInt QvFile QvSig QvSigV QvRange)
  expect_file("${libdir}/lib${lib}.so.${VERSION}")
  expect_file("${libdir}/lib${lib}.so.${major}")
  expect_file("${libdir}/lib${lib}.so")
  if(NOT IS_SYMLINK "${libdir}/lib${lib}.so.${major}" OR NOT IS_SYMLINK "${libdir}/lib${lib}.so")
    message(FATAL_ERROR "lib${lib}.so and lib${lib}.so.${major} should be links to lib${lib}.so.${VERSION}")
  endif()
  run("readelf on lib${lib}" readelf -d "${libdir}/lib${lib}.so.${VERSION}")
  if(NOT run_output MATCHES "\\(SONAME\\)[^\n]*\\[lib${lib}\\.so\\.${major}\\]")
    message(FATAL_ERROR "lib${lib}.so.${VERSION} does not carry the soname lib${lib}.so.${major}:\n${run_output}")
  endif()
endforeach()
# Every interface header, also one added later.
file(GLOB_RECURSE headers RELATIVE "${INCLUDE_DIR}" "${INCLUDE_DIR}/*.h")
if(NOT headers)
  message(FATAL_ERROR "no header found under ${INCLUDE_DIR}")
endif()
foreach(h IN LISTS headers)
  expect_file("${prefix}/include/${h}")
endforeach()
set(cmake_dir "${libdir}/cmake/QvCon")
foreach(f QvConConfig.cmake QvConConfigVersion.cmake QvConTargets.cmake)
  expect_file("${cmake_dir}/${f}")
endforeach()
expect_file("${libdir}/pkgconfig/qvcon.pc")

# ---- Version rules of the package: any 13.x up to this one is served, the
# neighbouring major versions are not.
function(check_version wanted expected)
  string(REPLACE "." ";" parts "${wanted}")
  list(LENGTH parts n)
  set(PACKAGE_FIND_NAME QvCon)
  set(PACKAGE_FIND_VERSION "${wanted}")
  set(PACKAGE_FIND_VERSION_COUNT ${n})
  set(i 0)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if(i LESS n)
      list(GET parts ${i} v)
    else()
      set(v 0)
    endif()
    set(PACKAGE_FIND_VERSION_${part} ${v})
    math(EXPR i "${i} + 1")
  endforeach()
  set(PACKAGE_FIND_VERSION_RANGE FALSE)
  unset(CMAKE_SIZEOF_VOID_P)
  unset(PACKAGE_VERSION_COMPATIBLE)
  include("${cmake_dir}/QvConConfigVersion.cmake")
  if(NOT PACKAGE_VERSION_COMPATIBLE STREQUAL "${expected}")
    message(FATAL_ERROR "QvConConfigVersion.cmake answers ${PACKAGE_VERSION_COMPATIBLE} for version ${wanted}, "
                        "expected ${expected} (package version ${PACKAGE_VERSION})")
  endif()
endfunction()
check_version("${VERSION}" TRUE)
check_version("${major}.0" TRUE)
check_version("${major}.99" FALSE)
math(EXPR next "${major} + 1")
math(EXPR previous "${major} - 1")
check_version("${next}.0" FALSE)
check_version("${previous}.0" FALSE)

# The programs run in a home of their own, so the library's settings never
# touch the user's, and find the installed library by LD_LIBRARY_PATH.
set(home "${WORK_DIR}/home")
set(run_env ${CMAKE_COMMAND} -E env
  "LD_LIBRARY_PATH=${libdir}"
  "QVCON_REGISTRY_DIR=${home}/registry" "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config")
set(expected_output
  "QvGetErrorMessage(-292) returned 0: The camera number cannot be above the camera count\n"
  "QvGetErrorMessage(-306) returned 101: Unknown error code: -306\n")
string(CONCAT expected_output ${expected_output})
file(REAL_PATH "${libdir}/libQvCon.so.${major}" installed_lib)

function(check_client program)
  # The loader takes libQvCon.so from the prefix, not from the build tree.
  run("ldd ${program}" ${run_env} ldd "${program}")
  if(NOT run_output MATCHES "libQvCon\\.so\\.${major} => ([^ \n]+)")
    message(FATAL_ERROR "${program} does not load libQvCon.so.${major}:\n${run_output}")
  endif()
  file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
  if(NOT loaded STREQUAL installed_lib)
    message(FATAL_ERROR "${program} loads ${loaded}, not the installed ${installed_lib}")
  endif()
  run("${program}" ${run_env} "${program}")
  if(NOT run_output STREQUAL expected_output)
    message(FATAL_ERROR "${program} printed:\n${run_output}\nexpected:\n${expected_output}")
  endif()
endfunction()

# ---- The outside client through find_package: only the prefix is searched,
# not the package registries, so no other QvCon can stand in.
set(warnings -Wall -Wextra -Wpedantic -Werror)
list(JOIN warnings " " warning_text)
set(cmake_client "${WORK_DIR}/cmake_client")
set(generator_args -G "${GENERATOR}")
if(MAKE_PROGRAM)
  list(APPEND generator_args "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run("configuring the outside client" ${CMAKE_COMMAND} -E env --unset=CMAKE_PREFIX_PATH --unset=QvCon_DIR
  ${CMAKE_COMMAND} -S "${CLIENT_DIR}" -B "${cmake_client}" ${generator_args}
  "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_PREFIX_PATH=${prefix}"
  "-DCMAKE_C_FLAGS=${CLIENT_FLAGS} ${warning_text}" "-DCMAKE_EXE_LINKER_FLAGS=${CLIENT_FLAGS}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
file(STRINGS "${cmake_client}/CMakeCache.txt" found_dir REGEX "^QvCon_DIR:")
string(REGEX REPLACE "^QvCon_DIR:[A-Z]+=" "" found_dir "${found_dir}")
file(REAL_PATH "${found_dir}" found_dir)
file(REAL_PATH "${cmake_dir}" wanted_dir)
if(NOT found_dir STREQUAL wanted_dir)
  message(FATAL_ERROR "find_package(QvCon) took ${found_dir}, not the installed ${wanted_dir}")
endif()
run("building the outside client" ${CMAKE_COMMAND} --build "${cmake_client}")
check_client("${cmake_client}/outside_client")

# ---- The same program through pkg-config and a plain compiler call.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is not installed (.ci/run installs it)")
endif()
set(pc_env ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${libdir}/pkgconfig")
run("pkg-config --modversion qvcon" ${pc_env} ${PKG_CONFIG} --modversion qvcon)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "qvcon.pc says version ${pc_version}, expected ${VERSION}")
endif()
run("pkg-config --cflags --libs qvcon" ${pc_env} ${PKG_CONFIG} --cflags --libs qvcon)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(pc_client "${WORK_DIR}/pkg_config_client")
run("compiling the outside client with pkg-config's flags" ${CC} -std=c11 ${warnings} ${client_flags}
  "${CLIENT_DIR}/main.c" -o "${pc_client}" ${pc_flags})
check_client("${pc_client}")

message(STATUS "installed into ${prefix}; the outside client built with find_package and with pkg-config runs")
