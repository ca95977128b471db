# SPDX-License-Identifier: ISC
# Run by cpack on the staged files before it packs them: cpack makes some of
# their directories itself, with the umask of whoever builds, and the files
# come with the times of the checkout, which for a file that the last commit
# did not touch may be older than the commit, and so not clamped to it.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(directory ${CPACK_TEMPORARY_DIRECTORY} ${staged})
  if(IS_DIRECTORY ${directory})
    file(CHMOD ${directory} PERMISSIONS ${CPACK_UTTER_EXECUTABLE})
  endif()
endforeach()
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${CPACK_TEMPORARY_DIRECTORY} ${staged}
  COMMAND_ERROR_IS_FATAL ANY)
