# SPDX-License-Identifier: ISC
# Read by cpack before each package it makes. Packages are dated by the last
# commit unless SOURCE_DATE_EPOCH says otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_UTTER_COMMIT_TIME})
endif()
