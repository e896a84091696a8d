# Installing and packaging. On Linux, `cmake --install` puts every effect's library where hosts
# of the interface look (lib/vst under the prefix), the LV2 bundle where LV2 hosts look (lib/lv2,
# plugin/lv2) and the command-line host into bin; CPack makes a Debian package of them all. On
# Windows, CPack makes a ZIP of the effects' DLLs and a short text.
get_property(effects GLOBAL PROPERTY ZELK_EFFECTS)
if(WIN32)
    install(TARGETS ${effects} LIBRARY DESTINATION . RUNTIME DESTINATION .)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
                   ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    # Not the multiarch folder: hosts look in lib/vst under /usr and /usr/local.
    install(TARGETS ${effects} LIBRARY DESTINATION lib/vst)
    # The licence, where Debian keeps every package's.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/zelk)
    set(CPACK_DEBIAN_PACKAGE_LICENSE MIT)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelk developers <dev@zelk.example>")
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    # The dependencies of the command-line host (libsndfile, cairo) follow from what it links.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME zelk)
set(CPACK_PACKAGE_VENDOR "Zelk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "dev@zelk.example")
set(CPACK_STRIP_FILES ON)
include(CPack)
