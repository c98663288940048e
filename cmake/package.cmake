# The Debian package: `cpack -G DEB` in the build folder. The shared
# libraries the programs link come from dpkg-shlibdeps; the fonts the front
# end draws with are named here, and spd-say (speech) is suggested.
set(CPACK_PACKAGE_NAME lanternix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for interactive fiction")
set(CPACK_PACKAGE_CONTACT "Lanternix developers <developers@lanternix.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION "Lanternix plays interactive fiction: stories told in text, where the
player types what to do next. It opens game folders and .gpk archives,
keeps a library of games, saves after every turn, lets the player go back
through the turns of a session, and can read the answers aloud.
lanternix-pack makes .gpk archives from game folders.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "speech-dispatcher")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
