# SPDX-License-Identifier: ISC
# Run by cpack on the staged files before it packs them: cpack makes some of
# their directories with the umask of whoever builds, and a file that the
# last commit did not touch has the checkout's time, which is not clamped.
execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH}
  {} + -type d -exec chmod u=rwx,go=rx {} + COMMAND_ERROR_IS_FATAL ANY)
