# ke_add_library(<target> [STATIC|SHARED|INTERFACE] [ALIAS <name>]
#                [SOURCES <files...>] [LINKS <PUBLIC|PRIVATE|INTERFACE targets...>]
#                [EXPORTS <version script>] [CATALOG <file>])
# One library of the tree, STATIC unless told otherwise, under the alias ke::<name> (the
# target's name without its ke_ prefix unless ALIAS names it). Its users include the tree's
# headers by their path from the top. Every compiled library is position-independent, so that
# each can end up in a shared library. LINKS goes to target_link_libraries as it stands, with
# its visibility words. EXPORTS names the version script that fixes what a shared library
# exports (a change to it relinks the library); CATALOG is the folder's part of the message
# catalog. Every library is built after the catalog join, which also makes the error codes'
# header.
function(ke_add_library target)
  # The kind is read by its place, since INTERFACE is also a visibility word in LINKS.
  set(kind STATIC)
  set(arguments ${ARGN})
  if(ARGC GREATER 1 AND ARGV1 MATCHES "^(STATIC|SHARED|INTERFACE)$")
    set(kind ${ARGV1})
    list(POP_FRONT arguments)
  endif()
  cmake_parse_arguments(L "" "ALIAS;EXPORTS;CATALOG" "SOURCES;LINKS" ${arguments})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ke_add_library(${target}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT L_ALIAS)
    string(REGEX REPLACE "^ke_" "" L_ALIAS ${target})
  endif()

  # The headers made at build time (the error codes' names) lie beside the tree's own.
  if(kind STREQUAL "INTERFACE")
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${KE_GENERATED_DIR})
  else()
    add_library(${target} ${kind} ${L_SOURCES})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${KE_GENERATED_DIR})
  endif()
  add_dependencies(${target} ke_message_catalog)
  add_library(ke::${L_ALIAS} ALIAS ${target})

  if(L_LINKS)
    target_link_libraries(${target} ${L_LINKS})
  endif()
  if(L_EXPORTS)
    cmake_path(ABSOLUTE_PATH L_EXPORTS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${L_EXPORTS})
    target_link_options(${target} PRIVATE -Wl,--version-script=${L_EXPORTS})
  endif()
  if(L_CATALOG)
    ke_add_catalog_part(${L_CATALOG})
  endif()
endfunction()
