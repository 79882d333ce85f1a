# The CMake package VornSupport, installed beside vorn-support.pc.
include(CMakePackageConfigHelpers)
# The library is written in C++: a C program that links it needs the C++ runtime too.
set_property(TARGET vornsupport APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    $<INSTALL_INTERFACE:stdc++> $<INSTALL_INTERFACE:m>)
set(VORN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VornSupport)
install(EXPORT VornSupportTargets
    NAMESPACE VornSupport::
    DESTINATION ${VORN_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/VornSupportConfig.cmake.in
    ${PROJECT_BINARY_DIR}/VornSupportConfig.cmake
    INSTALL_DESTINATION ${VORN_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornSupportConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornSupportConfig.cmake
              ${PROJECT_BINARY_DIR}/VornSupportConfigVersion.cmake
    DESTINATION ${VORN_CMAKE_PACKAGE_DIR})
