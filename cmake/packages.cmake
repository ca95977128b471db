# SPDX-License-Identifier: ISC
# The release that cpack makes, all but the first Debian package made by
# packaging/release.cmake, and dated as the manual page is, so that every
# build of one commit gives the same bytes.
set(CPACK_UTTER_COMMIT_TIME ${UTTER_DATE_TIME})

find_program(CPACK_UTTER_RPMBUILD rpmbuild)
set(CPACK_GENERATOR DEB)
if(NOT CPACK_UTTER_RPMBUILD)
  message(NOTICE "cpack will make no RPM, as rpmbuild was not found: to make one, install it "
    "(the package rpm on Debian and Ubuntu, rpm-build on Fedora) and configure again")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/config.cmake)
set(CPACK_PACKAGE_VENDOR "The utter developers")
set(CPACK_PACKAGE_CONTACT ${UTTER_MAINTAINER})
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "utter writes its arguments to standard output, separated by single spaces\n"
  "and followed by a newline: byte for byte, the same on any C library, and\n"
  "starting in barely more time than a process that does nothing. -n leaves\n"
  "out the newline, -e interprets backslash escapes and -E writes the words\n"
  "unchanged.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${UTTER_DEBIAN_ARCH})
set(CPACK_DEBIAN_FILE_NAME utter_${PROJECT_VERSION}_${UTTER_DEBIAN_ARCH}.deb)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
if(UTTER_MUSL)
  list(APPEND CPACK_COMPONENTS_ALL debian)
endif()
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_RPM_PACKAGE_GROUP Applications/Text)
set(CPACK_RPM_PACKAGE_SUMMARY "Write words to standard output")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_UTTER_RPM_PROJECTS ${PROJECT_BINARY_DIR} utter ALL / ${PROJECT_BINARY_DIR} utter rpm /)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${UTTER_RPM_ARCH})
set(CPACK_RPM_PACKAGE_LICENSE ISC)
set(licenses /usr/share/licenses/utter)
set(CPACK_RPM_USER_FILELIST "%license ${licenses}/LICENSE")
# The static binary carries musl's code, and so its license, and needs
# nothing, which the package check holds it to: what rpm would infer from
# its ELF headers could only be wrong, as is the loader's hash style that
# rpm 4.20 asks for of the static PIE. A build on the system's C library
# depends on it, as each package system finds.
if(UTTER_MUSL)
  set(CPACK_RPM_PACKAGE_LICENSE "ISC AND MIT")
  list(APPEND CPACK_RPM_USER_FILELIST "%license ${licenses}/COPYRIGHT.musl")
  set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_RPM_FILE_NAME utter-${PROJECT_VERSION}-1.${UTTER_RPM_ARCH}.rpm)
# The RPM owns only its own directories: /usr/share/licenses, as the man
# directories, is the system's, which Fedora's filesystem package owns.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/licenses /usr/share/man
  /usr/share/man/man1)
# Nothing in the package may name the machine, path or time of the build.
string(CONCAT CPACK_RPM_SPEC_MORE_DEFINE
  "%define _buildhost reproducible\n"
  "%define use_source_date_epoch_as_buildtime 1\n"
  "%define clamp_mtime_to_source_date_epoch 1\n"
  "%define _build_id_links none\n"
  "%define packager ${UTTER_MAINTAINER}\n")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/release.cmake)
string(REGEX REPLACE ".*-linux-?" "" library "${UTTER_TRIPLET}")
if(UTTER_MUSL)
  set(library musl)
elseif(NOT library)
  set(library gnu)
endif()
set(CPACK_UTTER_TARBALL utter-${PROJECT_VERSION}-${UTTER_MACHINE}-linux-${library})
set(CPACK_UTTER_DEBIAN_ALSO ${UTTER_DEBIAN_ALSO})
list(JOIN UTTER_DEBIAN_ARCHS ", " debian)
list(JOIN UTTER_RPM_ARCHS ", " rpm)
set(machine "${UTTER_MACHINE}, which Debian calls ${debian}\nand RPM ${rpm}")
if(UTTER_MUSL)
  string(CONCAT UTTER_README_BUILD "${UTTER_MACHINE}, linked statically against musl.\n"
    "It needs no library, and runs on any Linux on ${machine}")
  if(NOT "${UTTER_PROCESSOR_WORDS}" MATCHES "(^|;)${UTTER_MACHINE}=([^;]*)")
    message(FATAL_ERROR "cmake/targets.cmake does not say in words what ${UTTER_MACHINE} runs on")
  endif()
  string(APPEND UTTER_README_BUILD ".\nIt runs on ${CMAKE_MATCH_2}")
  string(CONCAT UTTER_README_NOTICES "LICENSE is utter's license, and COPYRIGHT.musl the "
    "copyright and license\nof musl, whose code the binary carries: both go with every copy of it.")
else()
  string(CONCAT UTTER_README_BUILD "${UTTER_TRIPLET}, linked dynamically against\n"
    "that system's C library. It runs on Linux on ${machine}, where that library is installed")
  set(UTTER_README_NOTICES "LICENSE is utter's license.")
endif()
configure_file(packaging/README.in README.md @ONLY)
set(CPACK_UTTER_FILES ${PROJECT_BINARY_DIR}/utter.1 ${PROJECT_BINARY_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/LICENSE ${UTTER_MUSL_NOTICE})
set(CPACK_UTTER_MUSL ${UTTER_MUSL})
set(CPACK_UTTER_AR ${CMAKE_AR})
include(CPack)
