# The Debian package (cpack -G DEB; scripts/package builds it in a tree of its own):
# the installed tree with the documents Debian asks of every package, its run-time
# dependencies and what improves it.
set(TAVLO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(TAVLO_PACKAGE_MAINTAINER "Tavlo developers <tavlo@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(TAVLO_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${TAVLO_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TAVLO_PACKAGING_DIR}/changelog -DOUTPUT=${TAVLO_CHANGELOG}
          -P ${PROJECT_SOURCE_DIR}/cmake/Compress.cmake
  DEPENDS ${TAVLO_PACKAGING_DIR}/changelog ${PROJECT_SOURCE_DIR}/cmake/Compress.cmake
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(tavlo_changelog ALL DEPENDS ${TAVLO_CHANGELOG})
install(FILES ${TAVLO_PACKAGING_DIR}/copyright ${TAVLO_CHANGELOG} DESTINATION ${TAVLO_INSTALL_DOCDIR})
install(FILES ${TAVLO_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tavlo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavlo)
set(CPACK_PACKAGE_VENDOR "Tavlo developers")
set(CPACK_PACKAGE_CONTACT ${TAVLO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print purchase order sheets from a production database")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for an overseas-production office. It finds the purchase
orders (POs) that the production system writes into a SQL Server database,
lists one customer's POs, shows a PO read-only, and prints a PO sheet for
each PO chosen: a copy of the office's spreadsheet template (20 lines a page,
page totals), filled through LibreOffice Calc, saved as a workbook and printed
through CUPS. Printed POs can be marked extracted.
.
The user interface is Japanese.")
# No Homepage: the offices it serves reach no public code host from their intranets,
# and there is no page of its own.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The folders' modes as Debian's, the executable stripped, its debug information in
# tavlo-dbgsym (cmake/PackageTree.cmake).
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageTree.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageTree.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries the executable links come from the scan (the office's UNO libraries too:
# their packages carry shlibs files); what it starts, loads as a plug-in or opens by
# name must be listed: the office itself (the full one: -nogui cannot print), the
# font the sheets and windows are drawn in, Qt's display and SQL plug-ins and the
# SQL Server ODBC driver, and pdfunite, which joins the PDFs of a batch into one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libreoffice-calc, fonts-noto-cjk, qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-odbc, tdsodbc, poppler-utils")
# The keyring keeps the password's key (without it a key file does), the spooler and
# a PDF printer let a machine print on its own, and Qt's own dialogs and menus speak
# Japanese with its translations; "メールで送る…" hands its PDF over through xdg-email.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring, cups, printer-driver-cups-pdf, qt6-translations-l10n, xdg-utils")

include(CPack)
