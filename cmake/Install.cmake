# The installed layout: programs in bin/, our shared libraries in lib/trelm/, resources in
# share/trelm/, desktop entry and icons where freedesktop desktops look. Run paths are
# relative to each file, so an installed copy runs from any prefix.

set(TRELM_PROGRAMS trelm trelmUpdate DriverAid)
set(TRELM_LIBRARIES GIXP100 GIX_CTRL SUCRA100 BALMA100 SPHYG100 trelm_sys trelm_ui)

set_target_properties(${TRELM_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/trelm")
set_target_properties(${TRELM_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${TRELM_PROGRAMS} RUNTIME DESTINATION bin)
install(TARGETS ${TRELM_LIBRARIES} LIBRARY DESTINATION lib/trelm)

# Resources: every picture, layout, string and the font alias file, without the scripts
# that drew the pictures.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION share/trelm
  PATTERN "CMakeLists.txt" EXCLUDE
  PATTERN "*.py" EXCLUDE)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/trelm.desktop DESTINATION share/applications)
foreach(size 32 48 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/client/main/app_icon_${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME trelm.png)
endforeach()

# What a Debian package documents: the copyright in the machine-readable format, the
# changelog and a manual page for each program, compressed without time stamps so the
# package is the same on every build.
set(TRELM_VERSION 1.0.0)
set(TRELM_MAINTAINER "trelm maintainers <trelm-maintainers@example.org>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")
find_program(TRELM_GZIP gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(trelm_docs ${CMAKE_BINARY_DIR}/packaging/changelog)
foreach(program IN LISTS TRELM_PROGRAMS)
  list(APPEND trelm_docs ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1)
endforeach()
set(trelm_docs_gz)
foreach(doc IN LISTS trelm_docs)
  get_filename_component(name ${doc} NAME)
  set(gz ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND ${TRELM_GZIP} -9 -n -c ${doc} > ${gz} DEPENDS ${doc})
  list(APPEND trelm_docs_gz ${gz})
endforeach()
add_custom_target(trelm_docs ALL DEPENDS ${trelm_docs_gz})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION share/doc/trelm)
foreach(program IN LISTS TRELM_PROGRAMS)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz DESTINATION share/man/man1)
endforeach()

# The Debian package (scripts/package): dependencies from the binaries, with our private
# library folder named, plus what is loaded or started at run time. Programs and
# libraries go in stripped.
set(CPACK_PACKAGE_NAME trelm)
set(CPACK_PACKAGE_VERSION ${TRELM_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRELM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of a health-walking service")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads pedometers, a glucose meter, a scale and a blood-pressure monitor over\nUSB serial, USB HID or a Bluetooth adapter and uploads their records to the\nservice.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/lib/trelm)
# The libraries loaded at first use (libcurl, the SOAP engine, libcrypto) are named by no
# program, so the package's dependencies name them.
pkg_check_modules(TRELM_GSOAP_PACKAGE REQUIRED gsoapssl++)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqrencode4, libcurl4, libgsoap-${TRELM_GSOAP_PACKAGE_VERSION}, libssl3, xdg-utils, pkexec, udev, fonts-arphic-uming, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
