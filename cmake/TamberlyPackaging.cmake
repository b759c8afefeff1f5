# The Debian package, made by `cpack -G DEB` in the build folder from what `cmake --install`
# puts in place.
set(CPACK_PACKAGE_NAME tamberly-preview-browser)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Halden Tamberly")
set(CPACK_PACKAGE_CONTACT "Halden Tamberly <packages@tamberly.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://${TAMBERLY_HOME_HOST})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small fixed-size web browser")
# Lines kept short, as the control file shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A web browser in one window of a fixed size, with Back, Forward, Stop,\n"
    "Refresh, Home and Info buttons and an address box that remembers the\n"
    "addresses opened from it. It opens the Tamberly web site at start.")
set(CPACK_STRIP_FILES ON)
if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Halden Tamberly <packages@tamberly.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the binary links, worked out from it by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the interface asks for, or metric-compatible stand-ins for them. The program
# works with whatever fonts fontconfig offers, so they are only recommended. Qt's Wayland
# platform too: the program uses X11 wherever an X server is offered (XWayland included) and
# needs Wayland's only on a desktop without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-dejavu-core, qt6-wayland")

include(CPack)
