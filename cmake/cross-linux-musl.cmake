# SPDX-License-Identifier: ISC
# Cross-builds utter with Debian's cross compiler and musl for the machine
# whose row in targets.cmake UTTER_TARGET names.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTTER_TARGET)
utter_target(NAME "${UTTER_TARGET}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${UTTER_TARGET})
set(CMAKE_CXX_COMPILER ${UTTER_GNU_TRIPLET}-g++)
