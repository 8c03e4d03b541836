# Installation and the Debian package.
#
#   cmake --install build --prefix /usr      the program, desktop entry, icons,
#                                            AppStream metainfo, manual page
#   scripts/package.sh                       starledger_<version>_amd64.deb
#
# Nothing installed refers to the source or build folder: web assets, fonts and
# the daily ephemeris tables are compiled into the program, and the Swiss
# Ephemeris data files come from Debian's swe-*-data packages at their standard
# path (/usr/share/libswe/ephe), which the package depends on.
include(GNUInstallDirs)

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Icons of the hicolor theme, rendered from the window's own logo.
set(SL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(_icon_files)
foreach(size ${SL_ICON_SIZES})
  set(_png ${_gen}/icons/${size}/com.starledger.desktop.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${PROJECT_SOURCE_DIR}/web/icons/logo.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/web/icons/logo.svg
    COMMENT "Icon ${size}x${size}" VERBATIM)
  list(APPEND _icon_files ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page, written from the built program's own --help (one list of
# options and variables, so the two cannot drift).
set(_man ${_gen}/starledger.1)
add_custom_command(OUTPUT ${_man} ${_man}.gz
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/manpage/make_manpage.py
          $<TARGET_FILE:starledger> ${PROJECT_VERSION} ${_man}
  COMMAND gzip -9 -n -f -k ${_man}
  DEPENDS starledger ${PROJECT_SOURCE_DIR}/tools/manpage/make_manpage.py
  COMMENT "Manual page starledger(1)" VERBATIM)

# The package's changelog (a native package's is changelog.gz), compressed
# reproducibly (-n: no name or time stamp in the header).
set(_changelog ${_gen}/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9 -n -c ${_pkg}/changelog > ${_changelog}
  DEPENDS ${_pkg}/changelog
  COMMENT "Package changelog" VERBATIM)

add_custom_target(desktop_integration ALL DEPENDS ${_icon_files} ${_man}.gz ${_changelog})

install(TARGETS starledger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop window (GTK + WebKitGTK), loaded only when a window opens: a
# private module in the multiarch library folder's own subfolder, so it is
# no library for the dynamic linker's cache (no ldconfig in the package).
install(TARGETS starledger_desktop LIBRARY DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/starledger)
install(FILES ${_pkg}/com.starledger.desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/com.starledger.desktop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/web/icons/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.starledger.desktop.svg)
install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The screenshots the metainfo lists, taken from the running program by
# tools/screenshots/take_screenshots.mjs.
install(FILES ${_pkg}/screenshots/dashboard.png ${_pkg}/screenshots/client-card.png
              ${_pkg}/screenshots/natal-chart.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/starledger/screenshots)

# ── Debian package ──────────────────────────────────────────────────────────
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME starledger)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Starledger developers")
set(CPACK_PACKAGE_CONTACT "Starledger developers <packages@starledger.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client journal and chart workbench for professional astrologers")
# The long description only: CPack puts the summary above it as the first
# line and indents each line (an empty line becomes the " ." separator).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Starledger keeps an astrologer's practice on the astrologer's own computer:
clients with their birth data, a session journal with fees and prepaid
packages, a calendar, receipts and revenue figures, natal and derived charts
in six house systems, and transit alerts months ahead for every active client.

All data lives in a PostgreSQL database the program runs for the user inside
the user's data folder; nothing leaves the computer unless the user searches
for a birthplace or enters a key of their own for an AI service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Starledger developers <packages@starledger.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://starledger.com/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Shared libraries from dpkg-shlibdeps; beside them what is used at run time
# without being linked: the database server's binaries (initdb, postgres), the
# Swiss Ephemeris data files, the fonts of reports and screens (Chinese and
# Japanese need Noto CJK) and the time-zone data.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "postgresql (>= 15), swe-standard-data, swe-basic-data, tzdata, fonts-inter, fonts-noto-core, fonts-noto-cjk, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
