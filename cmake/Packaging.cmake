# Installing and packaging: `cmake --install <build> --prefix <dir>` puts the game in <dir>/games, where
# the file system's hierarchy keeps games, and its data in <dir>/share/halvo (which the game finds from
# its executable as ../share/halvo), with a desktop entry, an icon, a manual page in the games' section
# and the copyright and changelog in share/doc/halvo; `cpack -G DEB` in the build folder makes a Debian
# package of the same files.
set(HALVO_DATA_DESTINATION "${CMAKE_INSTALL_DATADIR}/halvo")
set(HALVO_GAMES_DESTINATION games)
install(TARGETS halvo_app RUNTIME DESTINATION "${HALVO_GAMES_DESTINATION}")
# The program's symbols are bound at its start, and its relocations then made read-only.
target_link_options(halvo_app PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
# What the build made into the game's folder; the game's own files there (its log, the developer
# window's layout, screenshots) stay behind.
foreach(_folder missions materials meshes textures terrains shaders sounds)
    install(DIRECTORY "${HALVO_GAME_DIR}/${_folder}" DESTINATION "${HALVO_DATA_DESTINATION}" OPTIONAL
            PATTERN "*.tmp" EXCLUDE)
endforeach()
# Neither the shader compiler nor the shader sources: the installed game loads the compiled shaders it
# is shipped with and compiles nothing.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/halvo.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/halvo.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

set(CPACK_PACKAGE_NAME halvo)
set(CPACK_PACKAGE_VENDOR "The halvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time 3D tactics game")
# The package's long description, which package managers show under the summary.
# One string; Debian's control file wants lines under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Command a squad of soldiers on a hilly field among trees: select them with\n"
       "the mouse, order them across the ground and into fights with the enemy's\n"
       "squad. Missions are AngelScript scripts, and a developer window reloads\n"
       "them and every resource while the game runs.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Who answers for the package, as Debian's own tools name them (DEBFULLNAME and DEBEMAIL) where the
# environment of the first configure does.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(_maintainer "The halvo developers <halvo@localhost>")
endif()
set(HALVO_PACKAGE_MAINTAINER "${_maintainer}" CACHE STRING "The Debian package's maintainer, \"Name <email>\"")
# lintian refuses an address on localhost; the default is one only so that a build can make a package.
if(HALVO_PACKAGE_MAINTAINER MATCHES "@localhost>$")
    message(STATUS "The Debian package's maintainer is ${HALVO_PACKAGE_MAINTAINER}: "
                   "set HALVO_PACKAGE_MAINTAINER (or DEBFULLNAME and DEBEMAIL) to a real address")
endif()
set(CPACK_PACKAGE_CONTACT "${HALVO_PACKAGE_MAINTAINER}")

# The changelog names the maintainer and the version; its date is the configure's (SOURCE_DATE_EPOCH,
# where set, fixes it). Debian wants it and the manual page compressed as gzip -9n makes them (no name or
# time in the header), so that the same files make the same package.
string(TIMESTAMP HALVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP HALVO_MANUAL_DATE "%Y-%m-%d" UTC)
set(HALVO_VERSION "${PROJECT_VERSION}")
set(_packaging "${CMAKE_BINARY_DIR}/packaging")
configure_file("${CMAKE_SOURCE_DIR}/packaging/changelog.in" "${_packaging}/changelog" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/packaging/halvo.6" "${_packaging}/halvo.6" @ONLY)
foreach(_file changelog halvo.6)
    execute_process(COMMAND gzip -9n -c "${_packaging}/${_file}" OUTPUT_FILE "${_packaging}/${_file}.gz"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" "${_packaging}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${_packaging}/halvo.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALVO_PACKAGE_MAINTAINER}")
# The package carries the program without its debug information (a tenth of its size).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries' packages, read from the binaries by dpkg-shlibdeps, and the OpenGL driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri | libgl1")
include(CPack)
