# Debian packages from the same build (scripts/package runs cpack):
#   bultera        the windows, the command-line tool, the desktop entry, the icon and the
#                  manual page of bultera-cli (made from its own --help at build time);
#   bultera-datos  wsdata-server, its systemd unit, a sample configuration and its README.
# The install rules of the programs that name no component belong to "bultera".
include(GNUInstallDirs)

set(BULTERA_MAN_PAGE ${CMAKE_BINARY_DIR}/man/bultera-cli.1.gz)
add_custom_command(OUTPUT ${BULTERA_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:bultera-cli> -DOUT=${BULTERA_MAN_PAGE}
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  DEPENDS bultera-cli ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  COMMENT "Manual page of bultera-cli from its usage text")
add_custom_target(bultera_man ALL DEPENDS ${BULTERA_MAN_PAGE})
install(FILES ${BULTERA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT bultera)

# Every package carries its copyright and changelog, as Debian asks.
foreach(pkg bultera bultera-datos)
  set(PKG ${pkg})
  set(VERSION ${PROJECT_VERSION}-1)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
    ${CMAKE_BINARY_DIR}/debian/${pkg}/changelog @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/${pkg}/changelog.Debian.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/debian/${pkg}/changelog
      > ${CMAKE_BINARY_DIR}/debian/${pkg}/changelog.Debian.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/${pkg}/changelog)
  list(APPEND BULTERA_CHANGELOGS ${CMAKE_BINARY_DIR}/debian/${pkg}/changelog.Debian.gz)
endforeach()
add_custom_target(bultera_changelogs ALL DEPENDS ${BULTERA_CHANGELOGS})
install(FILES cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/bultera/changelog.Debian.gz
  README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bultera COMPONENT bultera)

set(BULTERA_DATOS_DOC ${CMAKE_INSTALL_DATADIR}/doc/bultera-datos)
install(TARGETS wsdata-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT datos)
install(FILES tools/wsdata-server/systemd/bultera-datos.service
  DESTINATION /lib/systemd/system COMPONENT datos)
install(FILES tools/wsdata-server/README.md tools/wsdata-server/wsdata.ini.ejemplo
  cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/bultera-datos/changelog.Debian.gz
  DESTINATION ${BULTERA_DATOS_DOC} COMPONENT datos)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bultera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Bultera developers")
set(CPACK_PACKAGE_CONTACT "The Bultera developers <paquetes@bultera.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL bultera datos)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://bultera.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(CPACK_DEBIAN_BULTERA_PACKAGE_NAME bultera)
set(CPACK_DEBIAN_BULTERA_PACKAGE_SECTION misc)
# The embedded database is a SQLite file reached through the SQLite ODBC
# driver; a shared PostgreSQL database needs its driver; printing needs CUPS.
set(CPACK_DEBIAN_BULTERA_PACKAGE_DEPENDS "libsqliteodbc, odbcinst")
set(CPACK_DEBIAN_BULTERA_PACKAGE_RECOMMENDS "odbc-postgresql, unixodbc, cups-client")
# The first line is the summary; an empty line separates paragraphs.
set(CPACK_DEBIAN_BULTERA_DESCRIPTION
  "international parcels for a postal web service
Bultera prepares international parcels for a postal operator's web service:
parcels, spreadsheet imports, numbering with tracking numbers and labels,
bags and flight dispatches. It keeps its data in an embedded SQLite database
or, for several workstations, in PostgreSQL, both through ODBC.

This package holds the windows (bultera) and the command-line tool
(bultera-cli).")

set(CPACK_DEBIAN_DATOS_PACKAGE_NAME bultera-datos)
set(CPACK_DEBIAN_DATOS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_DATOS_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_DATOS_PACKAGE_RECOMMENDS "libsqliteodbc | odbc-postgresql, unixodbc")
set(CPACK_DEBIAN_DATOS_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/cmake/debian/bultera-datos/postinst
  ${CMAKE_SOURCE_DIR}/cmake/debian/bultera-datos/prerm
  ${CMAKE_SOURCE_DIR}/cmake/debian/bultera-datos/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DATOS_DESCRIPTION
  "data service of Bultera for branch offices
wsdata-server serves an ODBC data source over HTTPS to Bultera workstations
that run in the remote data mode. It runs as its own system user under a
sandboxed systemd unit (bultera-datos.service); its configuration lives in
/etc/bultera-datos.")

include(CPack)
