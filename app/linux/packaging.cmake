# Installing on Linux: the program, its desktop entry and its icons in the
# hicolor theme, all named by the application id that the window sets as its
# WM class; and the Debian package made from that install through CPack.
include(GNUInstallDirs)

# One identity for the window, the entry and the package: shell.json's.
set(vantrel_shell_json ${CMAKE_SOURCE_DIR}/app/config/shell.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vantrel_shell_json})
file(READ ${vantrel_shell_json} vantrel_shell_text)
foreach(field APP_ID:identifier PRODUCT_NAME:productName PACKAGE_NAME:packageName
        VERSION:version)
  string(REPLACE ":" ";" field ${field})
  list(GET field 0 var)
  list(GET field 1 key)
  string(JSON VANTREL_${var} GET "${vantrel_shell_text}" identity ${key})
endforeach()

# The maintainer's address is at the identifier's domain: dev.vantrel.app
# gives developers@vantrel.dev.
string(REPLACE "." ";" id_parts ${VANTREL_APP_ID})
list(GET id_parts 0 id_top)
list(GET id_parts 1 id_name)
set(VANTREL_MAINTAINER "${VANTREL_PRODUCT_NAME} developers <developers@${id_name}.${id_top}>")
set(VANTREL_RELEASE 1)

set(linux_out ${CMAKE_BINARY_DIR}/linux)
set(desktop_entry ${linux_out}/${VANTREL_APP_ID}.desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/dev.vantrel.app.desktop.in ${desktop_entry} @ONLY)
install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The same picture as the favicon and the window icon, drawn at each size.
set(icon_files "")
foreach(size 32 128 256)
  set(icon_dir ${linux_out}/icons/${size}x${size})
  add_custom_command(
    OUTPUT ${icon_dir}/${VANTREL_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND shell_gen --icon ${size} --out ${icon_dir}/${VANTREL_APP_ID}.png
    DEPENDS shell_gen
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_files ${icon_dir}/${VANTREL_APP_ID}.png)
  install(FILES ${icon_dir}/${VANTREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vantrel_icons ALL DEPENDS ${icon_files})

# What Debian asks of a package beside the program: the copyright in the
# machine-readable form, the package's changelog and a manual page, the
# last two compressed without a time stamp.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${VANTREL_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${linux_out}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${linux_out}/changelog.Debian @ONLY)
install(FILES ${linux_out}/copyright DESTINATION ${doc_dir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in
               ${linux_out}/lintian/${VANTREL_PACKAGE_NAME} @ONLY)
install(FILES ${linux_out}/lintian/${VANTREL_PACKAGE_NAME}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
set(gzipped "")
foreach(pair changelog.Debian:${linux_out}/changelog.Debian
        vantrel.1:${CMAKE_CURRENT_LIST_DIR}/vantrel.1)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(
    OUTPUT ${linux_out}/${name}.gz
    COMMAND gzip -9 -n -c ${source} > ${linux_out}/${name}.gz
    DEPENDS ${source}
    VERBATIM)
  list(APPEND gzipped ${linux_out}/${name}.gz)
endforeach()
add_custom_target(vantrel_package_docs ALL DEPENDS ${gzipped})
install(FILES ${linux_out}/changelog.Debian.gz DESTINATION ${doc_dir})
install(FILES ${linux_out}/vantrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The installed program carries no compiler notes (the package strips the
# rest of what it needs not).
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantrel\"
  COMMAND_ERROR_IS_FATAL ANY)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VANTREL_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VANTREL_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Depends is computed from the libraries the program links, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANTREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "finds and frees the disk space developer tools leave behind")
set(CPACK_PACKAGE_DESCRIPTION [[Vantrel finds the disk space that developer tools leave behind (project
folders such as node_modules or target, package-manager and build caches,
simulators and emulators), rates how safe each item is to remove, and frees
what you pick, to the trash or for good, after testing every item again.]])
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

if(VANTREL_SANITIZE STREQUAL "")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME linux_packaging
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/packaging_test.py)
  set_tests_properties(linux_packaging PROPERTIES TIMEOUT 300 ENVIRONMENT
    "VANTREL_BUILD_DIR=${CMAKE_BINARY_DIR};VANTREL_SHELL_JSON=${vantrel_shell_json};CMAKE_COMMAND=${CMAKE_COMMAND};CPACK_COMMAND=${CMAKE_CPACK_COMMAND}")
  # The install script, with stand-ins for sudo and apt.
  add_test(NAME install_deps_script
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/install_deps_test.py)
endif()
