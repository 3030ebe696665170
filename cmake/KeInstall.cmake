# What `cmake --install` puts under the prefix, and how a host's build finds it:
#
#   lib/libke_com.so.1          the COM runtime, linked by every side of a process
#   lib/ke_framework/           the server, its message catalog and the log library stand-in,
#                               all loaded by path, so they keep their names
#   bin/ke_host                 the sample host
#   include/ke_framework/       the interface declarations and identities (typelib/), the
#                               names of the error codes and the version (typelib/, made at
#                               build time) and the COM types and runtime declarations
#                               (platform/com/)
#   lib/cmake/ke_framework/     the package config: find_package(ke_framework)
#   lib/pkgconfig/ke_framework.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KE_SERVER_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/ke_framework)
set(KE_INCLUDE_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/ke_framework)
set(KE_CONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ke_framework)

# The headers a host compiles against. Every other header of the tree is the server's own.
file(GLOB KE_PUBLIC_TYPELIB_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/typelib/*.h)
# typelib/typelib.h joins the dispatch tables in, which need the object model.
list(REMOVE_ITEM KE_PUBLIC_TYPELIB_HEADERS typelib/typelib.h)
set(KE_PUBLIC_HEADERS ${KE_PUBLIC_TYPELIB_HEADERS}
  platform/com/automation.h platform/com/com.h platform/com/guid.h platform/com/hresult.h
  platform/com/language.h
  platform/com/runtime.h platform/com/storage.h platform/com/types.h platform/com/unknown.h)
list(SORT KE_PUBLIC_HEADERS)
# The public headers made at build time, by their path below KE_GENERATED_DIR.
set(KE_GENERATED_PUBLIC_HEADERS typelib/error_codes.h typelib/version.h)

set_target_properties(ke_com PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(ke_framework_impl Hesk PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
set_target_properties(ke_host PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS ke_com LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ke_framework_impl Hesk LIBRARY DESTINATION ${KE_SERVER_INSTALL_DIR})
install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/ke_framework_libps.mc
  DESTINATION ${KE_SERVER_INSTALL_DIR})
install(TARGETS ke_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(header IN LISTS KE_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${KE_INCLUDE_INSTALL_DIR}/${folder})
endforeach()
foreach(header IN LISTS KE_GENERATED_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${KE_GENERATED_DIR}/${header} DESTINATION ${KE_INCLUDE_INSTALL_DIR}/${folder})
endforeach()

# A build with the sanitizers gives libraries that only a sanitized program can load: the
# package passes the flags on to its users.
set(KE_CONSUMER_FLAGS "")
if(KE_SANITIZE STREQUAL "thread")
  set(KE_CONSUMER_FLAGS "-fsanitize=thread")
elseif(KE_SANITIZE)
  set(KE_CONSUMER_FLAGS "-fsanitize=address,undefined")
endif()

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ke_framework-config.cmake.in
  ${CMAKE_BINARY_DIR}/package/ke_framework-config.cmake
  INSTALL_DESTINATION ${KE_CONFIG_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR KE_SERVER_INSTALL_DIR KE_INCLUDE_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/ke_framework-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/ke_framework-config.cmake
  ${CMAKE_BINARY_DIR}/package/ke_framework-config-version.cmake
  DESTINATION ${KE_CONFIG_INSTALL_DIR})

configure_file(${CMAKE_SOURCE_DIR}/cmake/ke_framework.pc.in
  ${CMAKE_BINARY_DIR}/package/ke_framework.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/ke_framework.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
