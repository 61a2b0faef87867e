# The Debian package of the Linux program: `cpack -G DEB` in a build configured with the
# prefix /usr (scripts/package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell-watch)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvantis Works")
set(CPACK_PACKAGE_CONTACT "Orvantis Works <tarnwell-watch@orvantis-works.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch whether a network host answers, as a tray light")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Tarnwell watch pings one host (a DNS name or an IPv4 address) at a fixed
interval and shows the result as a light in the desktop's notification area:
yellow while the address is not resolved, red when the host is silent, green
when it answers. The tooltip gives the round-trip time or the error; a host
going away or coming back raises a desktop notification and a line in a
UTF-8 log. The program's texts are Russian.
.
Where net.ipv4.ping_group_range does not admit users, the installation
gives the CAP_NET_RAW capability to the program's small echo helper alone,
so that they can ping; the helper drops it once its socket is open, and the
program that shows the tray light holds no capability at all.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap, for the installation script; Qt's Wayland platform, without which the program
# cannot open a Wayland session's display (it then ends with status 3).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/resources/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
include(CPack)
