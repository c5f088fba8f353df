# The program's texts are written in English in the code; the catalogues in translations/ hold
# their translations. Building makes the .qm files where an installed program finds them
# (share/tolvaran/translations below the prefix, and the same path below the build folder, which
# a program run from the build tree takes as its prefix). The update_translations target brings
# the catalogues up to date with the code.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
include(GNUInstallDirs)

set(TOLVARAN_TRANSLATIONS_OUTPUT "${PROJECT_BINARY_DIR}/share/tolvaran/translations")
set(TOLVARAN_TS_FILES "${PROJECT_SOURCE_DIR}/translations/tolvaran_de.ts")
set_source_files_properties(${TOLVARAN_TS_FILES} PROPERTIES OUTPUT_LOCATION "${TOLVARAN_TRANSLATIONS_OUTPUT}")

file(GLOB_RECURSE tolvaran_translated_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.h")

# Without source locations the catalogue changes only when a text does, not whenever code moves.
qt_add_lupdate(tolvaran_app
    TS_FILES ${TOLVARAN_TS_FILES}
    SOURCES ${tolvaran_translated_sources}
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/src"
    OPTIONS -locations none -no-obsolete -silent)
# Everything linking the program's library (the program and its tests) finds the catalogues built.
qt_add_lrelease(tolvaran_app
    TS_FILES ${TOLVARAN_TS_FILES}
    QM_FILES_OUTPUT_VARIABLE tolvaran_qm_files
    OPTIONS -silent)
install(FILES ${tolvaran_qm_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvaran/translations)
