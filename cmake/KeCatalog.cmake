# The message catalog: each folder registers its own texts, the framework joins them.

# ke_add_catalog_part(<file>): the current folder's part of the message catalog. Parts must be
# registered before the catalog is joined, or the configure step fails.
function(ke_add_catalog_part part)
  cmake_path(ABSOLUTE_PATH part BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  if(NOT EXISTS ${part})
    message(FATAL_ERROR "Message catalog part ${part} does not exist")
  endif()
  get_property(joined GLOBAL PROPERTY KE_CATALOG_JOINED)
  if(joined)
    message(FATAL_ERROR "Message catalog part ${part} is registered after the catalog was joined")
  endif()
  set_property(GLOBAL APPEND PROPERTY KE_CATALOG_PARTS ${part})
endfunction()

# ke_join_catalog(TARGET <name> FIRST <file> HEADER <file> OUTPUTS <files...>): the catalog
# files, each the FIRST texts followed by every registered part in the order of the parts'
# paths (so the catalog does not change with the order the folders are added in), and the
# HEADER that names every code of them (cmake/JoinCatalog.cmake tells the parts' form).
function(ke_join_catalog)
  cmake_parse_arguments(C "" "TARGET;FIRST;HEADER" "OUTPUTS" ${ARGN})
  get_property(parts GLOBAL PROPERTY KE_CATALOG_PARTS)
  list(SORT parts)
  list(PREPEND parts ${C_FIRST})
  set_property(GLOBAL PROPERTY KE_CATALOG_JOINED TRUE)
  string(REPLACE ";" "|" outputs_arg "${C_OUTPUTS}")
  string(REPLACE ";" "|" parts_arg "${parts}")
  list(GET C_OUTPUTS 0 first_output)
  cmake_path(GET first_output FILENAME catalog_name)
  add_custom_command(
    OUTPUT ${C_OUTPUTS} ${C_HEADER}
    COMMAND ${CMAKE_COMMAND} -DOUTPUTS=${outputs_arg} -DPARTS=${parts_arg} -DHEADER=${C_HEADER}
            -P ${CMAKE_SOURCE_DIR}/cmake/JoinCatalog.cmake
    DEPENDS ${parts} ${CMAKE_SOURCE_DIR}/cmake/JoinCatalog.cmake
    COMMENT "Joining the message catalog ${catalog_name}"
    VERBATIM)
  add_custom_target(${C_TARGET} ALL DEPENDS ${C_OUTPUTS})
endfunction()
