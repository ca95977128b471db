# SPDX-License-Identifier: ISC
# Run by cpack on the staged files before it packs them: cpack makes some of
# their directories itself, with the umask of whoever builds.
file(GLOB_RECURSE directories LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(directory ${CPACK_TEMPORARY_DIRECTORY} ${directories})
  if(IS_DIRECTORY ${directory})
    file(CHMOD ${directory} PERMISSIONS ${CPACK_UTTER_EXECUTABLE})
  endif()
endforeach()
