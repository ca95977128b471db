# SPDX-License-Identifier: ISC
# Run by cpack on the staged files before it packs them: cpack makes some of
# their directories itself, with the umask of whoever builds, and the files
# come with the times of the checkout, which for a file that the last commit
# did not touch may be older than the commit, and so not clamped to it.
execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH}
  {} + -type d -exec chmod u=rwx,go=rx {} + COMMAND_ERROR_IS_FATAL ANY)
