# Packaging of libQvCon.so: library versions, what `cmake --install` lays out,
# the CMake package (find_package(QvCon) gives QvCon::QvCon) and qvcon.pc.
# Included from the top CMakeLists.txt once every library target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QVCON_LIBRARIES QvCon QvInt QvFile QvSig QvSigV QvRange)

# One soname per interface generation: clients link libQvCon.so.13 and keep
# working across the 13.x releases. The siblings are released with it.
# An installed library finds its siblings in its own folder.
set_target_properties(${QVCON_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  INSTALL_RPATH "$ORIGIN")

# The siblings go with libQvCon.so (it needs them at run time) and are in the
# same export set, so an importing project knows where they are for its link.
install(TARGETS ${QVCON_LIBRARIES}
  EXPORT QvConTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The interface headers. They include nothing of the siblings, so the sibling
# headers stay in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/include/QvCon.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qvcon DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# CMake package: relocatable, found from wherever the prefix is moved to.
set(QVCON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QvCon)
install(EXPORT QvConTargets NAMESPACE QvCon:: FILE QvConTargets.cmake DESTINATION ${QVCON_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QvConConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QvConConfig.cmake
  INSTALL_DESTINATION ${QVCON_CMAKE_DIR})
# Within a major version the interface only grows.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QvConConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QvConConfig.cmake ${PROJECT_BINARY_DIR}/QvConConfigVersion.cmake
  DESTINATION ${QVCON_CMAKE_DIR})

# pkg-config file. The prefix is taken from the file's own place, so a tree
# installed with `cmake --install --prefix DIR` (or moved later) still
# describes itself; absolute install folders are written as they are.
set(QVCON_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${QVCON_PC_DIR}")
  set(QVCON_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH QVCON_PC_UP "/root/${QVCON_PC_DIR}" "/root")
  string(REGEX REPLACE "/$" "" QVCON_PC_UP "${QVCON_PC_UP}")
  set(QVCON_PC_PREFIX "\${pcfiledir}/${QVCON_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QVCON_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QVCON_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qvcon.pc.in ${PROJECT_BINARY_DIR}/qvcon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvcon.pc DESTINATION ${QVCON_PC_DIR})
