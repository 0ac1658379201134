# The Debian package: `cpack -G DEB` in a build folder gives folionic_<version>_<arch>.deb with
# the installed layout under /usr. Its run-time dependencies come from the programs' libraries
# (dpkg-shlibdeps) plus what they load at run time; its maintainer scripts register the
# options server for every user and take the registration back on removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folionic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Folionic maintainers <folionic@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn BMP, PNG, TIFF, JPEG and EMF files into PDF")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "turn BMP, PNG, TIFF, JPEG and EMF files into PDF\n Folionic converts pictures and scans into PDF documents: one for everything, one\n per picture or one per folder, from its window or unattended from the command\n line. Named option profiles keep document information, security and compression\n settings; optwright edits them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.example.org/folionic/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened when first needed (a TIFF, a PNG, a metafile, metafile text), not linked, so
# dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libtiff6 (>= 4.5), libpng16-16 (>= 1.6), libuemf0 (>= 0.2.8), libfontconfig1 (>= 2.13), libharfbuzz0b (>= 3.0), libharfbuzz-subset0 (>= 3.0)")
# Not linked, so dpkg-shlibdeps cannot see them: -a and the help open documents with
# xdg-open; metafile text looks for faces through fontconfig (Latin, Cyrillic, Greek and CJK
# ones recommended); Wayland sessions want Qt's Wayland platform (X11's comes with the Qt
# libraries).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, fonts-dejavu-core, fonts-liberation2, fonts-wqy-microhei, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
