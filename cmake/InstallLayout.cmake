# Where an installation puts the tool's files (GNUInstallDirs, under CMAKE_INSTALL_PREFIX).
# The tool finds its template relative to its own folder, bin/../share/tavlo/XLSDEF
# (src/sheet/TemplateLocation.cpp), so that an unpacked package works wherever it is
# unpacked: the two folders must keep that relation.
set(TAVLO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tavlo)
set(TAVLO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavlo)

file(RELATIVE_PATH tavlo_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/tavlo)
if(NOT tavlo_data_from_bin STREQUAL "../share/tavlo")
  message(FATAL_ERROR "The tool looks for its data in <bindir>/../share/tavlo, but "
                      "CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_DATADIR give "
                      "<bindir>/${tavlo_data_from_bin}.")
endif()
unset(tavlo_data_from_bin)
