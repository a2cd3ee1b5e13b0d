# The Debian package: cpack -G DEB in a build tree gives
# tovek_<version>_amd64.deb with both programs and everything dist/ installs.
# dpkg-shlibdeps finds the libraries the programs link; the Qt plugins the
# program loads at run time (the X11 platform, SVG icons) are named here,
# and libxxhash0 (the contents checksums) to say it outright.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Tovek developers <help@tovek.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manage the private area of a USB flash disk")
set(CPACK_PACKAGE_DESCRIPTION
  "Tovek keeps a private storage area on a USB flash disk: a byte range of the\n\
raw drive with a small file system of its own. The Qt program tovek browses\n\
it, imports and exports files; tovek-cli does the same from scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, libxxhash0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, polkitd, man-db, bash-completion, xdg-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
