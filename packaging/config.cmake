# SPDX-License-Identifier: ISC
# Read by cpack before each package it makes.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_UTTER_COMMIT_TIME})
if(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_UTTER_RPM_PROJECTS})
endif()
# The static binary's Debian package depends on nothing, as it should, and
# cpack's Debian generator would report that at every build in a status
# line of its own, its only one; its warnings and errors still show.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_UTTER_MUSL)
  set(CMAKE_MESSAGE_LOG_LEVEL NOTICE)
endif()
