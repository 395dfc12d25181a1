# Install rules and the CMake package, so an application can find_package(Digest). Every library
# that called digest_public_headers is installed with its public headers; nothing else is. All of
# it is the install component "digest" (cmake --install build --component digest).
include(CMakePackageConfigHelpers)

set(DIGEST_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/digest)
set(DIGEST_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Digest)

get_property(digest_libraries GLOBAL PROPERTY DIGEST_PUBLIC_LIBRARIES)
list(REMOVE_DUPLICATES digest_libraries)
foreach(library IN LISTS digest_libraries)
    install(TARGETS ${library} EXPORT DigestTargets COMPONENT digest)
    get_target_property(headers ${library} DIGEST_PUBLIC_HEADERS)
    foreach(header IN LISTS headers)
        get_filename_component(folder ${header} DIRECTORY)
        install(FILES src/${header} DESTINATION ${DIGEST_INSTALL_INCLUDEDIR}/${folder}
            COMPONENT digest)
    endforeach()
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/include/DigestVersion.h
    DESTINATION ${DIGEST_INSTALL_INCLUDEDIR} COMPONENT digest)

install(EXPORT DigestTargets
    NAMESPACE Digest::
    DESTINATION ${DIGEST_INSTALL_CMAKEDIR}
    COMPONENT digest)

configure_package_config_file(cmake/DigestConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/DigestConfig.cmake
    INSTALL_DESTINATION ${DIGEST_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/DigestConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/DigestConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/DigestConfigVersion.cmake
    DESTINATION ${DIGEST_INSTALL_CMAKEDIR}
    COMPONENT digest)

# The Debian packages made from these install components.
include(cmake/DigestPackaging.cmake)
