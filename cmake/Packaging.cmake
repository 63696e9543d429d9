# The Debian package: the host, the module and the platform library in /usr/lib/korvane (the
# host finds the module beside itself), the command in /usr/bin, a desktop entry and an icon.
# An installed program's folder is not the clerks' to write: the module then keeps its settings
# and staging file in the user's own folders.
include(GNUInstallDirs)
set(KV_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/korvane)
set(KV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvane)

# Installed binaries find their libraries beside them, as in the build tree.
set_target_properties(korvane-host Korvane korvane_platform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS korvane-host Korvane korvane_platform
        RUNTIME DESTINATION ${KV_PRIVATE_DIR}
        LIBRARY DESTINATION ${KV_PRIVATE_DIR})
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../lib/korvane/korvane-host
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvane-host\" SYMBOLIC)")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvane-host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvane-host.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${KV_DOC_DIR})
set(KV_MANPAGE_GZ ${CMAKE_BINARY_DIR}/korvane-host.1.gz)
add_custom_command(OUTPUT ${KV_MANPAGE_GZ}
                   COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/packaging/korvane-host.1 > ${KV_MANPAGE_GZ}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/korvane-host.1)
add_custom_target(korvane_manpage ALL DEPENDS ${KV_MANPAGE_GZ})
install(FILES ${KV_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian keeps a native package's changelog compressed, as changelog.gz.
set(KV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KV_CHANGELOG_GZ}
                   COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${KV_CHANGELOG_GZ}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(korvane_changelog ALL DEPENDS ${KV_CHANGELOG_GZ})
install(FILES ${KV_CHANGELOG_GZ} DESTINATION ${KV_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Big-goods module developers <bigoods@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "big-goods back-office windows of a courier company")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The reference host program and the big-goods module: register overweight,
 overlength and oversize consignments into an encrypted local staging store,
 upload them to the company's server, and query, correct, re-price and post
 them. The user interface is in Simplified Chinese.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${KV_PRIVATE_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
