# SPDX-License-Identifier: ISC
# Run by cpack once each package is written, the RPM and then the Debian
# package: puts the tarball beside them and a SHA256SUMS of them all that
# `sha256sum -c` reads, each package as the last run of cpack made it.
# Modes, owners, order and times are fixed, so that one commit always gives
# the same bytes.
set(out ${CPACK_UTTER_OUT})
if(NOT CPACK_PACKAGE_DIRECTORY STREQUAL out)
  file(COPY ${CPACK_PACKAGE_FILES} DESTINATION ${out})
endif()
if(NOT CPACK_UTTER_RPM)
  message(NOTICE "made no RPM, as rpmbuild was not found: to make one, install it "
    "(the package rpm on Debian and Ubuntu, rpm-build on Fedora) and configure again")
endif()

# cpack gives the members of the package's ar archive the modes they have on
# disk, which the umask chose: pack them again, owned by root, mode 0644.
set(debs ${CPACK_PACKAGE_FILES})
list(FILTER debs INCLUDE REGEX "\\.deb$")
foreach(deb ${debs})
  set(members ${CPACK_TOPLEVEL_DIRECTORY}/members)
  file(REMOVE_RECURSE ${members})
  file(MAKE_DIRECTORY ${members})
  execute_process(COMMAND ${CPACK_UTTER_AR} x ${deb} WORKING_DIRECTORY ${members}
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${deb})
  execute_process(COMMAND ${CPACK_UTTER_AR} qcD ${deb} debian-binary control.tar.gz data.tar.gz
    WORKING_DIRECTORY ${members} COMMAND_ERROR_IS_FATAL ANY)
  # The same package for each other Debian architecture of the binary.
  foreach(arch ${CPACK_UTTER_DEBIAN_ALSO})
    set(control ${members}/control)
    file(REMOVE_RECURSE ${control})
    file(MAKE_DIRECTORY ${control})
    execute_process(COMMAND tar -xzf ${members}/control.tar.gz WORKING_DIRECTORY ${control}
      COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${control}/control fields)
    # cpack writes the field first, so it may start the file.
    string(REGEX REPLACE "(^|\n)Architecture: [^\n]*" "\\1Architecture: ${arch}" fields
      "${fields}")
    file(WRITE ${control}/control "${fields}")
    file(REMOVE ${members}/control.tar.gz)
    execute_process(
      COMMAND tar --sort=name --mtime=@$ENV{SOURCE_DATE_EPOCH} --owner=0 --group=0 --numeric-owner
              --mode=u=rwX,go=rX --format=gnu -C ${control} -cf - .
      COMMAND gzip -9n
      OUTPUT_FILE ${members}/control.tar.gz COMMAND_ERROR_IS_FATAL ANY)
    set(also ${out}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch}.deb)
    file(REMOVE ${also})
    execute_process(COMMAND ${CPACK_UTTER_AR} qcD ${also} debian-binary control.tar.gz data.tar.gz
      WORKING_DIRECTORY ${members} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endforeach()
set(name ${CPACK_UTTER_TARBALL})
set(stage ${CPACK_TOPLEVEL_DIRECTORY}/tarball)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${name})
file(COPY ${CPACK_UTTER_FILES} DESTINATION ${stage}/${name} NO_SOURCE_PERMISSIONS)
execute_process(COMMAND ${CPACK_UTTER_STRIP} ${stage}/${name}/utter COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD_RECURSE ${stage}/${name} FILE_PERMISSIONS ${CPACK_UTTER_READABLE}
  DIRECTORY_PERMISSIONS ${CPACK_UTTER_EXECUTABLE})
file(CHMOD ${stage}/${name}/utter PERMISSIONS ${CPACK_UTTER_EXECUTABLE})
execute_process(
  COMMAND tar --sort=name --mtime=@$ENV{SOURCE_DATE_EPOCH} --owner=0 --group=0 --numeric-owner
          --format=gnu -C ${stage} -cf - ${name}
  COMMAND gzip -9n
  OUTPUT_FILE ${out}/${name}.tar.gz COMMAND_ERROR_IS_FATAL ANY)

# This run's package is not yet in the output directory.
set(sums "")
foreach(file ${CPACK_UTTER_ARTIFACTS})
  set(artifact ${out}/${file})
  foreach(package ${CPACK_PACKAGE_FILES})
    get_filename_component(packaged ${package} NAME)
    if(packaged STREQUAL file)
      set(artifact ${package})
    endif()
  endforeach()
  if(EXISTS ${artifact})
    file(SHA256 ${artifact} hash)
    string(APPEND sums "${hash}  ${file}\n")
  endif()
endforeach()
file(WRITE ${out}/SHA256SUMS "${sums}")
