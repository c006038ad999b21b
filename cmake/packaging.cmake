# Installation layout and the Debian package (`cpack -G DEB`): the app, its private library, the
# desktop entry, the AppStream metainfo, the icons, the manual page and the package's documents.

# The app library is ours alone: it lives in a private folder that the program finds through its
# RUNPATH, relative to its own location. On Debian that is the multiarch folder's "keldora"
# (/usr/lib/x86_64-linux-gnu/keldora), outside the linker's cache, so the package runs no ldconfig.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KD_INSTALL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/keldora)
else()
  set(KD_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/keldora)
endif()
file(RELATIVE_PATH kd_bin_to_private_lib /${CMAKE_INSTALL_BINDIR} /${KD_INSTALL_PRIVATE_LIBDIR})
set(KD_INSTALL_RPATH "$ORIGIN/${kd_bin_to_private_lib}")

# The package version is the app's version, which Debian takes as it is ("0.8.2+24").
if(NOT KD_VERSION MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  message(FATAL_ERROR "KD_VERSION \"${KD_VERSION}\" is not a Debian upstream version")
endif()

set(kd_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(kd_docdir ${CMAKE_INSTALL_DATADIR}/doc/keldora)
install(FILES ${kd_packaging}/keldora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kd_packaging}/br.com.keldora.Keldora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${kd_packaging}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${kd_packaging}/icons/keldora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${kd_packaging}/copyright DESTINATION ${kd_docdir})

# The manual page and the changelog are installed compressed, without a time stamp in the gzip
# header (`gzip -n`) so that two builds give the same bytes.
find_program(KD_GZIP gzip REQUIRED)
string(TIMESTAMP KD_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(kd_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
configure_file(${kd_packaging}/changelog.in ${kd_changelog} @ONLY)
set(kd_compressed)
foreach(source ${kd_changelog} ${kd_packaging}/keldora.1)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${output} COMMAND ${KD_GZIP} -9 -n -c ${source} > ${output} DEPENDS ${source} VERBATIM)
  list(APPEND kd_compressed ${output})
endforeach()
add_custom_target(kd_packaging_documents ALL DEPENDS ${kd_compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${kd_docdir})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/keldora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME keldora)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_VERSION ${KD_VERSION})
set(CPACK_PACKAGE_CONTACT "Norvane <suporte@keldora.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password manager that encrypts the vault on the device")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME keldora)
set(CPACK_DEBIAN_PACKAGE_VERSION ${KD_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Architecture: CPack asks `dpkg --print-architecture` when it is not set.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Norvane <suporte@keldora.com.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KD_WEBSITE_BASE_URL})
set(CPACK_PACKAGE_DESCRIPTION
    "Keldora keeps logins, secure notes, cards and identities in a vault. Every
item is encrypted on the device before it is synchronised with the Keldora
service, so the service never sees its contents. Folders, search, a password
generator, collections shared with other people and an offline copy of the
vault are included.

The interface is in Brazilian Portuguese.")
# Libraries the program links come from dpkg-shlibdeps; what Qt loads at run time is listed here:
# the QML modules the screens import, the secret store's library that QtKeychain opens by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml, \
qml6-module-qtqml-models, qml6-module-qtqml-workerscript, libsecret-1-0")
# Qt's own pt-BR texts, the native Wayland window system and a secret store service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, gnome-keyring | kwalletmanager")

include(CPack)
