# Installation of the library: the header, both libraries, a CMake package
# (find_package(prgpack) gives prgpack::prgpack, the shared library, and
# prgpack::prgpack_static) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(prgpack_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/prgpack)

install(TARGETS ${prgpack_lib_targets} EXPORT prgpackTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT prgpackTargets NAMESPACE prgpack:: DESTINATION ${prgpack_cmake_dir})

configure_package_config_file(prgpackConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/prgpackConfig.cmake
  INSTALL_DESTINATION ${prgpack_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/prgpackConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/prgpackConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/prgpackConfigVersion.cmake
        DESTINATION ${prgpack_cmake_dir})

# The .pc file finds its prefix from where it lies, so that it stays right
# for `cmake --install --prefix DIR` and for a moved installation.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(prgpack_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(prgpack_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(prgpack_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH prgpack_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" prgpack_pc_prefix "${prgpack_pc_prefix}")
  set(prgpack_pc_prefix "\${pcfiledir}/${prgpack_pc_prefix}")
  set(prgpack_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(prgpack_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(prgpack.pc.in ${CMAKE_CURRENT_BINARY_DIR}/prgpack.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/prgpack.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
