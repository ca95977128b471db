# SPDX-License-Identifier: ISC
# Read by cpack before each package it makes, the RPM and then the Debian
# package. Packages are dated by the last commit unless SOURCE_DATE_EPOCH
# says otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_UTTER_COMMIT_TIME})
endif()

# rpmbuild cannot work under a path with a space: the RPM is made in a
# directory of its own, which release.cmake copies it out of, and the next
# package's run removes.
set(CPACK_UTTER_OUT ${CPACK_PACKAGE_DIRECTORY})
get_property(made_in GLOBAL PROPERTY UTTER_RPM_DIRECTORY)
if(made_in)
  file(REMOVE_RECURSE ${made_in})
  set_property(GLOBAL PROPERTY UTTER_RPM_DIRECTORY "")
endif()
if(CPACK_GENERATOR STREQUAL "RPM" AND CPACK_PACKAGE_DIRECTORY MATCHES " ")
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE CPACK_PACKAGE_DIRECTORY
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set_property(GLOBAL PROPERTY UTTER_RPM_DIRECTORY ${CPACK_PACKAGE_DIRECTORY})
endif()
