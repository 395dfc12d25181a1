# Install rules and the CMake package, so an application can find_package(Digest).
include(CMakePackageConfigHelpers)

install(DIRECTORY src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/digest
    FILES_MATCHING PATTERN "*.h"
    PATTERN "demo" EXCLUDE)

install(EXPORT DigestTargets
    NAMESPACE Digest::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Digest)

configure_package_config_file(cmake/DigestConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/DigestConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Digest)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/DigestConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/DigestConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/DigestConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Digest)
