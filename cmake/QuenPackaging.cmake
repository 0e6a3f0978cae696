# Installing and packaging. `cmake --install` puts the programs where a system
# expects them, and on Linux also their menu entries, icons, manual pages and
# shell completion; CPack's DEB generator makes two packages of that: quenbsl
# (the updater) and quenbsl-sim (the simulator, never in the updater's
# package). The Windows installer and zip are made by tools/package.sh from the
# cross build's install (packaging/windows/quenbsl.nsi).
#
#   cmake --build build-release --target quen_package_programs
#   cd build-release && cpack          # quenbsl_<version>_amd64.deb, quenbsl-sim_...
#
# quen_package_programs builds what the packages carry and nothing else.
include(GNUInstallDirs)

set(quen_packaging ${CMAKE_SOURCE_DIR}/packaging)
add_custom_target(quen_package_programs)

# The updater's programs: whichever of them this build has. Windows installs
# flat, into one program folder.
if(WIN32)
    set(quen_program_dir .)
else()
    set(quen_program_dir ${CMAKE_INSTALL_BINDIR})
endif()
foreach(program quenbsl quenbsl-sensor quenbsl-cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${quen_program_dir} COMPONENT updater)
        add_dependencies(quen_package_programs ${program})
    endif()
endforeach()
if(WIN32)
    return()
endif()

install(TARGETS quenbsl-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
add_dependencies(quen_package_programs quenbsl-sim)

# The icon at the sizes desktop menus use, drawn by the window's picture code,
# and the Windows icon file beside them for tools/package.sh.
set(quen_icons ${CMAKE_BINARY_DIR}/icons)
set(quen_icon_files ${quen_icons}/quenbsl.ico)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND quen_icon_files ${quen_icons}/hicolor/${size}x${size}/apps/quenbsl.png)
endforeach()
add_custom_command(OUTPUT ${quen_icon_files}
                   COMMAND quen_icon_files ${quen_icons}
                   DEPENDS quen_icon_files
                   COMMENT "Drawing the program's icons"
                   VERBATIM)
install(DIRECTORY ${quen_icons}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        COMPONENT updater)

# Manual pages, compressed as Debian keeps them; quenbsl-sensor shares the
# window's page.
set(quen_man ${CMAKE_BINARY_DIR}/man)
set(quen_man_files)
foreach(page quenbsl-cli quenbsl quenbsl-sim)
    add_custom_command(OUTPUT ${quen_man}/${page}.1.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${quen_packaging}/linux/${page}.1
                               ${quen_man}/${page}.1
                       COMMAND gzip -9nf ${quen_man}/${page}.1
                       DEPENDS ${quen_packaging}/linux/${page}.1
                       VERBATIM)
    list(APPEND quen_man_files ${quen_man}/${page}.1.gz)
endforeach()
file(MAKE_DIRECTORY ${quen_man})
file(CREATE_LINK quenbsl.1.gz ${quen_man}/quenbsl-sensor.1.gz SYMBOLIC)
install(FILES ${quen_man}/quenbsl-cli.1.gz ${quen_man}/quenbsl.1.gz ${quen_man}/quenbsl-sensor.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT updater)
install(FILES ${quen_man}/quenbsl-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT sim)

add_custom_target(quen_package_files ALL DEPENDS ${quen_icon_files} ${quen_man_files})
add_dependencies(quen_package_programs quen_package_files)

install(FILES ${quen_packaging}/linux/quenbsl.desktop ${quen_packaging}/linux/quenbsl-sensor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT updater)
install(FILES ${quen_packaging}/linux/quenbsl-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quenbsl-cli
        COMPONENT updater)
install(FILES ${quen_packaging}/linux/README.Debian ${quen_packaging}/linux/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenbsl COMPONENT updater)
install(FILES ${quen_packaging}/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenbsl-sim
        COMPONENT sim)

# The Debian packages. Their version is the build's, the one quenbsl-cli
# --version and the window's About show; their dependencies are read from the
# programs (dpkg-shlibdeps), apart from the Qt platform plugins the window
# loads at run time.
set(CPACK_PACKAGE_NAME quenbsl)
set(CPACK_PACKAGE_VENDOR "Quenta Devices, Inc")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenta Devices, Inc <support@quenta-devices.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL updater sim)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quenta-devices.example")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME quenbsl)
set(CPACK_DEBIAN_UPDATER_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_UPDATER_PACKAGE_SUGGESTS quenbsl-sim)
set(CPACK_DEBIAN_UPDATER_DESCRIPTION
    "Firmware updater for Quenta instruments
Updates the firmware of Quenta data loggers, measuring instruments, the TCD
comm device and the SDI-12 digital sensors behind it over a serial port: the
TCD Firmware Updater and Digital Sensor Firmware Updater windows, and the
command-line tool quenbsl-cli.")
set(CPACK_DEBIAN_SIM_PACKAGE_NAME quenbsl-sim)
set(CPACK_DEBIAN_SIM_DESCRIPTION
    "Simulated Quenta instrument on a pseudo-terminal
Plays one Quenta instrument, its bootstrap loader, the comm device's SDI-12
relay or a radio module on a pseudo-terminal, with faults on request, for
trying the QuenBSL updater without hardware.")
include(CPack)
