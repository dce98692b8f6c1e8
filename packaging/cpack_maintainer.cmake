# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the Maintainer
# field from the environment of that moment, the same as the changelog's.
include(${CPACK_ICONDECK_PACKAGING_DIR}/maintainer.cmake)
icondeck_maintainer(CPACK_DEBIAN_PACKAGE_MAINTAINER)
set(CPACK_PACKAGE_CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
