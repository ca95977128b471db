# SPDX-License-Identifier: ISC
# Read by ctest before it runs any test. UTTER_MACHINE, when set, names the
# row in cmake/targets.cmake of the binary under test, which then runs as on
# that machine's oldest processor, under qemu, unless UTTER_RUN_UNDER says
# how to run it.
if(DEFINED ENV{UTTER_MACHINE} AND NOT DEFINED ENV{UTTER_RUN_UNDER})
  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
  utter_target(NAME "$ENV{UTTER_MACHINE}")
  set(ENV{UTTER_RUN_UNDER} "${UTTER_RUN_OLDEST}")
endif()
