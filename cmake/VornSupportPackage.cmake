# The CMake package VornSupport, installed beside vorn-support.pc. Like the pkg-config
# file it names the installed files itself, so it does not depend on how the build's
# own targets are put together.
include(CMakePackageConfigHelpers)
set(VORN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VornSupport)
configure_package_config_file(cmake/VornSupportConfig.cmake.in
    ${PROJECT_BINARY_DIR}/VornSupportConfig.cmake
    INSTALL_DESTINATION ${VORN_CMAKE_PACKAGE_DIR}
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornSupportConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornSupportConfig.cmake
              ${PROJECT_BINARY_DIR}/VornSupportConfigVersion.cmake
    DESTINATION ${VORN_CMAKE_PACKAGE_DIR})
