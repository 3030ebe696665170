# Joins message catalog parts into catalog files and writes the header of the codes' names:
#   cmake -DOUTPUTS=a|b -DPARTS=x|y -DHEADER=h -P JoinCatalog.cmake
#
# A part holds comment lines ("#"), entries and their continuation lines (indented). An entry
# is "NAME 0xCODE text", or "0xCODE text" for a facility's header text (a code whose low 16
# bits are 0), which has no name. The catalog gets each part as it stands, less the names; the
# header gets one constant per named code, with its text. The join fails when a code has two
# texts or two names, when a name stands for two codes, or when a code has no name.
string(REPLACE "|" ";" OUTPUTS "${OUTPUTS}")
string(REPLACE "|" ";" PARTS "${PARTS}")

string(ASCII 1 semicolon)
set(catalog "")
set(codes "")
set(declarations "")
foreach(part IN LISTS PARTS)
  file(READ "${part}" piece)
  string(REPLACE ";" "${semicolon}" piece "${piece}")
  string(REPLACE "\n" ";" lines "${piece}")
  set(open "")  # the code whose text a continuation line extends
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
    set(where "${part}:${number}")
    if(line MATCHES "^[ \t]*(#|$)")
      if(line STREQUAL "")
        set(open "")
      endif()
      string(APPEND catalog "${line}\n")
      continue()
    endif()
    if(line MATCHES "^[ \t]+(.*)$")
      if(open)
        string(APPEND text_${open} " ${CMAKE_MATCH_1}")
      endif()
      string(APPEND catalog "${line}\n")
      continue()
    endif()
    if(line MATCHES "^([A-Z][A-Z0-9_]*) +(0x[0-9A-Fa-f]+)( +(.*))?$")
      set(name "${CMAKE_MATCH_1}")
      set(code "${CMAKE_MATCH_2}")
      set(text "${CMAKE_MATCH_4}")
    elseif(line MATCHES "^(0x[0-9A-Fa-f]+)( +(.*))?$")
      set(name "")
      set(code "${CMAKE_MATCH_1}")
      set(text "${CMAKE_MATCH_3}")
    else()
      message(FATAL_ERROR "${where}: not an entry of the message catalog (\"NAME 0xCODE text\", "
                          "an indented continuation or a # comment): ${line}")
    endif()
    string(TOUPPER "${code}" code)
    string(REGEX REPLACE "^0X0*" "" code "${code}")
    if(NOT name AND NOT code MATCHES "0000$")
      message(FATAL_ERROR "${where}: the code 0x${code} has no name; write its entry as "
                          "\"KE_E_<NAME> 0x${code} <text>\"")
    endif()
    # A later definition of a code is read in full before it is compared.
    if(DEFINED place_${code})
      set(earlier_${code} "${text_${code}}")
      set(earlier_place_${code} "${place_${code}}")
    else()
      list(APPEND codes ${code})
    endif()
    if(name)
      if(DEFINED code_of_${name} AND NOT code_of_${name} STREQUAL code)
        message(FATAL_ERROR "${where}: ${name} stands for 0x${code} here and for "
                            "0x${code_of_${name}} at ${place_of_${name}}")
      endif()
      if(DEFINED name_of_${code} AND NOT name_of_${code} STREQUAL name)
        message(FATAL_ERROR "${where}: 0x${code} is named ${name} here and "
                            "${name_of_${code}} at ${place_${code}}")
      endif()
      set(code_of_${name} "${code}")
      set(place_of_${name} "${where}")
      set(name_of_${code} "${name}")
    endif()
    set(place_${code} "${where}")
    set(text_${code} "${text}")
    set(open "${code}")
    string(APPEND catalog "0x${code} ${text}\n")
  endforeach()
  # Two definitions of a code must give one text.
  foreach(code IN LISTS codes)
    if(DEFINED earlier_${code})
      if(NOT earlier_${code} STREQUAL text_${code})
        string(REPLACE "${semicolon}" ";" first "${earlier_${code}}")
        string(REPLACE "${semicolon}" ";" second "${text_${code}}")
        message(FATAL_ERROR "The message catalog defines 0x${code} twice with two texts:\n"
                            "  ${earlier_place_${code}}: ${first}\n"
                            "  ${place_${code}}: ${second}")
      endif()
      unset(earlier_${code})
    endif()
  endforeach()
  string(APPEND catalog "\n")
endforeach()
string(REPLACE "${semicolon}" ";" catalog "${catalog}")

foreach(output IN LISTS OUTPUTS)
  get_filename_component(folder "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${output}" "${catalog}")
endforeach()

if(NOT HEADER)
  return()
endif()
list(SORT codes)
foreach(code IN LISTS codes)
  if(NOT DEFINED name_of_${code})
    continue()
  endif()
  # The text as comment lines of at most 100 columns.
  string(REGEX MATCHALL "[^ ]+" words "${text_${code}}")
  set(comment "")
  set(line "//")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 100 AND NOT line STREQUAL "//")
      string(APPEND comment "${line}\n")
      set(line "//")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND comment "${line}\n")
  string(REPLACE "${semicolon}" ";" comment "${comment}")
  string(APPEND declarations "${comment}"
    "inline constexpr HRESULT ${name_of_${code}} = static_cast<HRESULT>(0x${code}u);\n")
endforeach()
set(header "// Generated from the message catalog when the framework is built: do not edit.
//
// Every HRESULT of the framework's own facilities that a client can receive, by name, each
// with the text that the error information and FormatMessage give for it (%1, %2, ...: the
// inserts the framework fills in).
#pragma once

#include \"platform/com/hresult.h\"

${declarations}")
# Written only when it changes, so that a join that changes no code or text rebuilds nothing.
set(current "")
if(EXISTS "${HEADER}")
  file(READ "${HEADER}" current)
endif()
if(NOT current STREQUAL header)
  get_filename_component(folder "${HEADER}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${HEADER}" "${header}")
endif()
