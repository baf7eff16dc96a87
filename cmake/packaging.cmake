# cmake --install and cpack.
#
# Natively (a .tar.gz): qtrc in bin/, libQTR32V1.so and the stand-in it
# links in lib/, found through $ORIGIN wherever the tree is unpacked; the
# header under include/; README.md and docs/ under share/doc/printer-support/.
#
# For Windows (a .zip): the folder a driver package takes: QTR32V1.dll
# and TSY41.dll at its top, as they go onto the installation media;
# tools/qtrc.exe; include/; README.md and docs/.
#
# The header keeps its place beside platform/win32.h (it includes
# "../platform/win32.h"), so include/ holds qtr32v1/QTR32V1.h and
# platform/.
if(WIN32)
    set(INSTALL_DLL_DIR .)
    set(INSTALL_TOOL_DIR tools)
    set(INSTALL_DOC_DIR .)
    install(TARGETS QTR32V1 TSY41 RUNTIME DESTINATION ${INSTALL_DLL_DIR})
else()
    include(GNUInstallDirs)
    set(INSTALL_TOOL_DIR ${CMAKE_INSTALL_BINDIR})
    set(INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/printer-support)
    set_target_properties(QTR32V1 win32standin PROPERTIES INSTALL_RPATH "$ORIGIN")
    set_target_properties(qtrc PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS QTR32V1 win32standin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES platform/standin/win32_standin.h platform/standin/win32_standin_world.h
            DESTINATION include/platform/standin)
endif()
install(TARGETS qtrc RUNTIME DESTINATION ${INSTALL_TOOL_DIR})
install(FILES description_compiler/QTR32V1.h DESTINATION include/qtr32v1)
install(FILES platform/win32.h DESTINATION include/platform)
# README.md beside docs/, as in the sources, so its links hold.
install(FILES README.md DESTINATION ${INSTALL_DOC_DIR})
install(DIRECTORY docs DESTINATION ${INSTALL_DOC_DIR})

set(CPACK_PACKAGE_NAME printer-support)
set(CPACK_PACKAGE_VENDOR Kavro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME printer-support-${PROJECT_VERSION}-win32)
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME printer-support-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
