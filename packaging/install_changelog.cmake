# Installs doc/changelog.gz, the package's changelog in Debian's format with
# one entry, for the project's version, signed by the maintainer of the
# moment (packaging/maintainer.cmake): run when installing or packing, so
# that DEBFULLNAME and DEBEMAIL are read then, as for the package's
# Maintainer field. Compressed as Debian wants it: at most, with no name or
# time stamp in the gzip header, so that the same input gives the same file.
# Set by the install rule: ICONDECK_PACKAGING_DIR, ICONDECK_CHANGELOG_STAGE,
# ICONDECK_DOC_DESTINATION, PROJECT_VERSION, ICONDECK_RELEASE_TIME.
include(${ICONDECK_PACKAGING_DIR}/maintainer.cmake)
icondeck_maintainer(ICONDECK_MAINTAINER)
set(changelog ${ICONDECK_CHANGELOG_STAGE}/changelog)
configure_file(${ICONDECK_PACKAGING_DIR}/changelog.in ${changelog} @ONLY)
execute_process(COMMAND gzip -9 -n -f ${changelog} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${changelog} failed: ${status}")
endif()
file(INSTALL ${changelog}.gz DESTINATION ${CMAKE_INSTALL_PREFIX}/${ICONDECK_DOC_DESTINATION})
