# Install rules, included by the top-level CMakeLists.txt.
#
#   cmake --install build --prefix P
#
# gives, on Linux,
#   P/lib/libkbrcvq5.so -> libkbrcvq5.so.<major> -> libkbrcvq5.so.<version>
#   P/lib/libkbrcore.so -> libkbrcore.so.<major> -> libkbrcore.so.<version>
#   P/include/kbrcv.h and P/include/kbrcv/*.h
#   P/lib/cmake/kbrcv/   find_package(kbrcv): imported targets kbrcv::kbrcv and kbrcv::kbrcore
#   P/lib/pkgconfig/kbrcv.pc
# and on Windows kbrcvq5.dll and kbrcore.dll in P/bin, their import libraries
# in P/lib, and the same headers, CMake package and pkg-config file.
include(CMakePackageConfigHelpers)

set(KBR_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kbrcv)

# kbrcore is exported beside the library: kbrcv::kbrcv records it as the
# shared library it loads, so a program linked with kbrcv::kbrcv finds it at
# link time (and CMake lists its DLL among the program's runtime DLLs).
install(TARGETS kbrcvq5 kbrcore EXPORT kbrcvTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The whole public header tree: kbrcv.h and the per-area headers it includes.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

install(EXPORT kbrcvTargets NAMESPACE kbrcv:: DESTINATION ${KBR_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kbrcvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kbrcvConfig.cmake INSTALL_DESTINATION ${KBR_CMAKE_PACKAGE_DIR})
# A major release is one binary interface; a newer minor or update release
# serves a program that asked for an older one.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kbrcvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kbrcvConfig.cmake ${PROJECT_BINARY_DIR}/kbrcvConfigVersion.cmake
  DESTINATION ${KBR_CMAKE_PACKAGE_DIR})

# The pkg-config file finds its prefix from its own place (${pcfiledir}, set
# by pkg-config), so an installed tree can be moved as a whole. With an
# absolute library directory there is no such relation: the prefix is then
# the one `cmake --install --prefix` chooses, written in when it installs.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KBR_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KBR_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KBR_PC_PREFIX "@KBR_PC_PREFIX@")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kbrcv.pc.in ${PROJECT_BINARY_DIR}/kbrcv.pc.in @ONLY)
  install(CODE "set(KBR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/kbrcv.pc.in\" \"${PROJECT_BINARY_DIR}/kbrcv.pc\" @ONLY)")
else()
  # From <prefix>/<libdir>/pkgconfig back up to <prefix>: one ".." per level.
  file(RELATIVE_PATH KBR_PC_UP "/kbr-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/kbr-prefix")
  string(REGEX REPLACE "/$" "" KBR_PC_UP "${KBR_PC_UP}")
  set(KBR_PC_PREFIX "\${pcfiledir}/${KBR_PC_UP}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kbrcv.pc.in ${PROJECT_BINARY_DIR}/kbrcv.pc @ONLY)
endif()
install(FILES ${PROJECT_BINARY_DIR}/kbrcv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
