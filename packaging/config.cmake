# SPDX-License-Identifier: ISC
# Read by cpack before each package it makes. Packages are dated by the last
# commit unless SOURCE_DATE_EPOCH says otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_UTTER_COMMIT_TIME})
endif()

# rpmbuild cannot work under a path with a space: the RPM is made in a
# directory of its own, which cpack copies it out of, and which release.cmake
# removes, named in a file where it looks.
if(CPACK_GENERATOR STREQUAL "RPM" AND CPACK_PACKAGE_DIRECTORY MATCHES " ")
  set(CPACK_OUTPUT_FILE_PREFIX ${CPACK_PACKAGE_DIRECTORY})
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE CPACK_PACKAGE_DIRECTORY
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${CPACK_OUTPUT_FILE_PREFIX}/_CPack_Packages/rpm-directory ${CPACK_PACKAGE_DIRECTORY})
endif()
