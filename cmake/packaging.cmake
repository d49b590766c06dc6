# Installation and packages of fvsort: the install tree, and the packages
# that CPack makes from it (a .deb and a .tar.gz on Linux). Everything shows
# the one project version.
include(GNUInstallDirs)

set(FVSORT_PACKAGE_MAINTAINER "fvsort developers <fvsort@example.org>"
    CACHE STRING "Maintainer named in the packages")

# The manual page carries the project version.
configure_file(${PROJECT_SOURCE_DIR}/docs/fvsort.1.in ${PROJECT_BINARY_DIR}/fvsort.1 @ONLY)

# Files and folders get the usual modes whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # fvsort.exe carries the project version in its version resource.
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fvsort.rc.in ${PROJECT_BINARY_DIR}/fvsort.rc
                 @ONLY)
  target_sources(fvsort PRIVATE ${PROJECT_BINARY_DIR}/fvsort.rc)

  # One folder to unpack anywhere: the program, the guides, an example
  # parameter file (its folders written with "\") and the licence side by side.
  install(TARGETS fvsort RUNTIME DESTINATION .)
  install(FILES README.md LICENSE CHANGELOG.md examples/windows/Param.txt DESTINATION .)
  install(FILES docs/windows.txt DESTINATION . RENAME "Windows guide.txt")
else()
  # The symbol bindings are made at start and then made read-only.
  target_link_options(fvsort PRIVATE LINKER:-z,relro LINKER:-z,now)

  install(TARGETS fvsort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/fvsort.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE CHANGELOG.md examples/demo/Param.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples/systemd examples/cron
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The scheduled job: the units (installed disabled), the user and its
  # working folder. systemd reads them below /usr and below /usr/local.
  install(FILES examples/systemd/fvsort.service examples/systemd/fvsort.timer
                examples/systemd/fvsort-failure@.service
          DESTINATION lib/systemd/system)
  install(FILES examples/systemd/fvsort.sysusers
          DESTINATION lib/sysusers.d RENAME fvsort.conf)
  install(FILES examples/systemd/fvsort.tmpfiles
          DESTINATION lib/tmpfiles.d RENAME fvsort.conf)
endif()

# The package generators differ by platform; each platform names its own.
if(WIN32)
  set(FVSORT_PACKAGE_GENERATORS ZIP)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(FVSORT_PACKAGE_GENERATORS DEB TGZ)
else()
  set(FVSORT_PACKAGE_GENERATORS TGZ)
endif()
set(CPACK_GENERATOR ${FVSORT_PACKAGE_GENERATORS})
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME "fvsort-${PROJECT_VERSION}-win64")
endif()

set(CPACK_PACKAGE_NAME fvsort)
set(CPACK_PACKAGE_VENDOR "fvsort developers")
set(CPACK_PACKAGE_CONTACT ${FVSORT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split and file Finvoice e-invoicing material")
set(CPACK_PACKAGE_DESCRIPTION
    "fvsort splits files that hold many Finvoice messages (often each behind a
SOAP envelope) into one file per message, files each message in the folder
of its kind (invoices, feedback messages, receiver messages) under a name
taken from values inside it, never replacing a file, archives the source
file and deletes it once everything taken from it is on stable storage.
Every step is reported on the console, in a log and in the exit status,
so that it suits scheduled jobs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FVSORT_PACKAGE_MAINTAINER})
# The user and the working folder are made at installation; the timer stays
# disabled until the operator enables it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian-control/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What only a Debian package holds, added by the script below.
string(TIMESTAMP FVSORT_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-copyright.in
               ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
set(FVSORT_DEBIAN_FILES ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package-files.cmake.in
               ${PROJECT_BINARY_DIR}/package-files.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/package-files.cmake)

include(CPack)
