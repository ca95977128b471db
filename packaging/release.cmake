# SPDX-License-Identifier: ISC
# Run by cpack once it has made the Debian package, so that cpack, and so a
# workflow's package step, leaves the whole release beside it: the package,
# its ar members dated 0, for each Debian architecture, the RPM where rpmbuild
# was found, the tarball of what cpack staged and stripped, and SHA256SUMS.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${CPACK_TOPLEVEL_DIRECTORY}/release)
set(out ${work}/out)
file(REMOVE_RECURSE ${work})

list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.deb$")
list(GET CPACK_PACKAGE_FILES 0 deb)
set(members ${work}/members)
file(ARCHIVE_EXTRACT INPUT ${deb} DESTINATION ${members})
file(REMOVE ${deb})
execute_process(COMMAND ${CPACK_UTTER_AR} qcD ${deb} debian-binary control.tar.gz data.tar.gz
  WORKING_DIRECTORY ${members} COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${deb} DESTINATION ${out})

# The other architectures' packages are made from its members, with only
# the control file's Architecture changed.
set(tarball ${CMAKE_CURRENT_LIST_DIR}/tarball.sh)
set(control ${work}/control)
file(ARCHIVE_EXTRACT INPUT ${members}/control.tar.gz DESTINATION ${control})
file(READ ${control}/control fields)
foreach(arch ${CPACK_UTTER_DEBIAN_ALSO})
  # cpack writes the field first, so it may start the file.
  string(REGEX REPLACE "(^|\n)Architecture: [^\n]*" "\\1Architecture: ${arch}" also "${fields}")
  file(WRITE ${control}/control "${also}")
  execute_process(COMMAND bash ${tarball} ${members}/control.tar.gz ${control} .
    COMMAND_ERROR_IS_FATAL ANY)
  set(named ${out}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch}.deb)
  execute_process(COMMAND ${CPACK_UTTER_AR} qcD ${named} debian-binary control.tar.gz data.tar.gz
    WORKING_DIRECTORY ${members} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# rpmbuild cannot work under a path with a space, so the RPM is made by
# cpack again in a scratch directory of its own, which goes with it.
if(CPACK_UTTER_RPMBUILD)
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G RPM --config ${CPACK_OUTPUT_CONFIG_FILE}
    -B ${scratch} OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE_RECURSE ${scratch})
    message(FATAL_ERROR "cpack could not make the RPM:\n${log}")
  endif()
  file(COPY ${scratch}/${CPACK_RPM_FILE_NAME} DESTINATION ${out})
  file(REMOVE_RECURSE ${scratch})
endif()

set(name ${CPACK_UTTER_TARBALL})
set(stage ${work}/tarball)
file(GLOB_RECURSE staged ${CPACK_TEMPORARY_DIRECTORY}/utter)
list(FILTER staged INCLUDE REGEX "/bin/utter$")
if(NOT staged)
  message(FATAL_ERROR "cpack staged no bin/utter in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
file(COPY ${staged} DESTINATION ${stage}/${name})
file(COPY ${CPACK_UTTER_FILES} DESTINATION ${stage}/${name} NO_SOURCE_PERMISSIONS)
execute_process(COMMAND bash ${tarball} ${out}/${name}.tar.gz ${stage} ${name}
  COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/checksums.sh ${out}
  COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${out}/ DESTINATION ${CPACK_PACKAGE_DIRECTORY})
file(REMOVE_RECURSE ${work})
