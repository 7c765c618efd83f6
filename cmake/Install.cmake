# cmake --install: the three programs, the error-page templates, the desktop entry, the icons,
# the AppStream data, the manual pages, the systemd user unit and the bash completion, in the
# places GNUInstallDirs names under the prefix. The headless part (component "headless") needs
# no Qt; the desktop part (component "desktop") exists only where the desktop program is built.
#
# An installed program takes its templates from share/velomaris/ beside the directory of its
# executable and keeps its settings in ~/.config/velomaris/ (platform/DataDirectory.h).
include(GNUInstallDirs)

find_program(VELOMARIS_GZIP gzip REQUIRED)

set(velomaris_resources ${PROJECT_SOURCE_DIR}/resources)
set(velomaris_package_resources ${velomaris_resources}/package)
set(velomaris_generated ${PROJECT_BINARY_DIR}/install-files)

# Manual pages and changelogs are installed compressed, as Debian wants them; -n leaves the
# name and time out, so the same page always gives the same bytes.
set(velomaris_compressed)
function(velomaris_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${VELOMARIS_GZIP} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  set(velomaris_compressed ${velomaris_compressed} ${output} PARENT_SCOPE)
endfunction()
foreach(page velomaris velomaris-headless velomaris-set-ftp-password)
  velomaris_gzip(${velomaris_resources}/man/${page}.1 ${velomaris_generated}/${page}.1.gz)
endforeach()
velomaris_gzip(${velomaris_package_resources}/changelog ${velomaris_generated}/changelog.gz)
file(MAKE_DIRECTORY ${velomaris_generated})
add_custom_target(velomaris_install_files ALL DEPENDS ${velomaris_compressed})

# A file whose text names the installed programs: written when it is installed, so it names the
# prefix of that installation (cpack installs under /usr whatever the build was configured for).
function(velomaris_install_configured template destination name component)
  # One directory per installation root, so that two installations at once (the staging check
  # and cpack) never write the same file.
  install(CODE "
    set(VELOMARIS_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    string(MD5 velomaris_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(velomaris_file \"${velomaris_generated}/\${velomaris_root}/${name}\")
    configure_file(\"${template}\" \"\${velomaris_file}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
         FILES \"\${velomaris_file}\")"
    COMPONENT ${component})
endfunction()

# The program without windows, the password tool and what they share with the desktop program.
install(TARGETS velomaris-headless velomaris-set-ftp-password
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT headless)
install(FILES ${velomaris_resources}/checkweb.html ${velomaris_resources}/checkweb2.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velomaris COMPONENT headless)
install(FILES ${velomaris_generated}/velomaris-headless.1.gz
              ${velomaris_generated}/velomaris-set-ftp-password.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT headless)
# Where systemd looks for the user units of packages under this prefix (/usr/lib/systemd/user).
velomaris_install_configured(${velomaris_package_resources}/velomaris@.service.in lib/systemd/user
                             velomaris@.service headless)
# bash-completion loads the file named after the command being completed.
foreach(command velomaris-headless velomaris-set-ftp-password)
  install(FILES ${velomaris_package_resources}/velomaris.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command}
          COMPONENT headless)
endforeach()
install(FILES ${velomaris_package_resources}/copyright ${velomaris_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velomaris-headless COMPONENT headless)

if(TARGET velomaris)
  install(TARGETS velomaris RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  velomaris_install_configured(${velomaris_package_resources}/velomaris.desktop.in
                               ${CMAKE_INSTALL_DATADIR}/applications velomaris.desktop desktop)
  install(FILES ${velomaris_package_resources}/net.example.Velomaris.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${velomaris_resources}/icons/velomaris-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME velomaris.png COMPONENT desktop)
  endforeach()
  install(FILES ${velomaris_resources}/velomaris.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  install(FILES ${velomaris_generated}/velomaris.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT desktop)
  install(FILES ${velomaris_package_resources}/velomaris.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velomaris
          COMPONENT desktop)
  install(FILES ${velomaris_package_resources}/copyright ${velomaris_generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velomaris COMPONENT desktop)
endif()
