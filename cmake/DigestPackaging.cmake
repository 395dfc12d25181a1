# Debian packages (cpack -G DEB in the build folder):
#   libdigest-dev  the install component "digest": static libraries, public headers, CMake package
#   digest-tools   the install component "tools": digest-sqlcmd, digest-server, digest-demo and
#                  the SQLite extension
install(TARGETS digest-sqlcmd digest-server digest-demo
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS digest_sqlite
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/digest COMPONENT tools)

# cpack packages what the build made, as cmake --install does: it does not build every test and
# benchmark first (build with cmake --build before packaging).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME digest)
set(CPACK_PACKAGE_VENDOR "digest")
set(CPACK_PACKAGE_CONTACT "digest developers <digest@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editable reference books over SQL Server tables for Qt 6")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL digest tools)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)

set(CPACK_DEBIAN_DIGEST_PACKAGE_NAME libdigest-dev)
set(CPACK_COMPONENT_DIGEST_DESCRIPTION
    "Digest library: development files\n The static libraries, public headers and CMake package\n (find_package(Digest)) of the digest library: editable reference books over\n SQL Server tables, with an embedded SQL Server dialect engine on SQLite.")
# The static libraries link these at the application's link; Qt's CMake package comes with
# qt6-base-dev. The SQLite and ODBC client libraries are enough (no development files).
set(CPACK_DEBIAN_DIGEST_PACKAGE_DEPENDS "qt6-base-dev (>= 6.4), libsqlite3-0, libodbc2")
set(CPACK_DEBIAN_DIGEST_PACKAGE_RECOMMENDS "cmake (>= 3.25), g++, tdsodbc")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME digest-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION database)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "Digest library: command-line tools and demonstration program\n digest-sqlcmd (a shell in the manner of sqlcmd), digest-server (the embedded\n databases over TDS on 127.0.0.1), digest-demo and the SQLite extension that\n opens embedded databases in SQLite tools.")
# The shared libraries the programs link, as dpkg-shlibdeps finds them (unixODBC among them); the
# FreeTDS driver for real servers is recommended.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "tdsodbc")

# Programs and the extension without their debug information (static libraries are never stripped).
set(CPACK_STRIP_FILES ON)

include(CPack)
