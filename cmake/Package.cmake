# cpack -G DEB: two Debian packages from the one build (scripts/package.sh).
#
#   velomaris-headless  velomaris-headless, velomaris-set-ftp-password, the templates, the
#                       systemd user unit: no Qt, for servers and unattended use
#   velomaris           the desktop program with its menu entry, icons and AppStream data;
#                       depends on velomaris-headless (the templates and the unit are there)
#
# The desktop program pulls in Qt 6 and QtWebEngine (some hundred MB); a server that only runs
# the unattended updater should not need them. Where Qt is missing only velomaris-headless is
# built.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velomaris)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velomaris developers")
set(CPACK_PACKAGE_CONTACT "The Velomaris developers <support@example.com>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installs with DESTDIR, so that the files written at install time (the desktop entry, the
# systemd unit) name /usr/bin and not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL headless)
if(TARGET velomaris)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Velomaris developers <support@example.com>")
set(CPACK_DEBIAN_PACKAGE_SOURCE velomaris)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.example.net/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME velomaris-headless)
set(CPACK_DEBIAN_HEADLESS_DESCRIPTION
    "static copy of a dynamic home page on an FTP server, without windows
Velomaris fetches a dynamically generated home page over HTTP, checks that
the site really answered, saves the page as a static HTML file and uploads
it by FTP or FTPS into the site's directory: once, whenever the page
changed, or every day at a set time.
.
This package holds velomaris-headless, which runs the updates without
windows (from cron, or as the systemd user service velomaris@SITE), and
velomaris-set-ftp-password. An installed program keeps its settings in
~/.config/velomaris/.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME velomaris)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "velomaris-headless (= ${PROJECT_VERSION})")
# The windows are in Chinese and want a CJK font; Wayland desktops without XWayland need Qt's
# Wayland platform.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-wqy-zenhei, qt6-wayland")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "static copy of a dynamic home page on an FTP server
Velomaris fetches a dynamically generated home page over HTTP, checks in a
browser that the site really answered, saves the page as a static HTML file
and uploads it by FTP or FTPS into the site's directory: once, whenever the
page changed, or every day at a set time.
.
This package holds the desktop program, with its windows (in Chinese), a
tray icon and a rendering browser (QtWebEngine).")

include(CPack)
