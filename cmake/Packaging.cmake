# The Debian package: `cpack -G DEB` in a build folder makes tolvaran_<version>_<arch>.deb from what
# `cmake --install` puts under /usr, plus the maintainer scripts of packaging/debian/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvaran)
set(CPACK_PACKAGE_VENDOR Mendrel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virtual printer that delivers what you print")
# Shown by package managers below the summary; lines stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
"Tolvaran adds the printer “Print to Tolvaran” to every print dialog.
Whatever is printed to it is delivered where you want it: a folder, an
application, a synchronised folder, a book library, a reading device or a
workflow of your own, named the way you like, compressed and filtered when
you ask.

It can also serve the printed pages as a web page and an RSS feed, share the
printer with phones and tablets on the local network, save web pages and
screen captures as PDF, and take commands from other programs over D-Bus and
its command line.")
set(CPACK_PACKAGE_CONTACT "Mendrel <tolvaran@mendrel.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian wants the programs of a package stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_OUTPUT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackConfig.cmake")
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvaran.mendrel.com/")
# The libraries come from the built programs; the rest are what the program, its backend and its
# shipped workflows run, and the Qt plug-ins it loads (no library names them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ghostscript, qpdf, poppler-utils, cups-daemon, cups-client, cups-filters, xdg-utils, qt6-qpa-plugins, libqt6sql6-sqlite")
# Sharing the printer announces it through Avahi; screen captures use the desktop's capture tool;
# the driver installer asks for root's rights through pkexec (or sudo in a terminal); icon themes
# drawn in SVG need Qt's SVG plug-ins (the program's own icons are PNG).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "avahi-daemon, gnome-screenshot | spectacle | grim | scrot | imagemagick, pkexec | sudo, libqt6svg6, qt6-translations-l10n")
# grim, on Wayland, lets the user pick the area with slurp.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurp")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/debian/postinst"
    "${PROJECT_SOURCE_DIR}/packaging/debian/prerm"
    "${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
# Maintainer scripts 0755, control files 0644, whatever the checkout's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
