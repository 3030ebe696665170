# Every public header, included alone below C++20, stops with the one message that says so,
# before any error of its own:
#   cmake -DCXX=... -DSTAGE=... -DWORK=... -DHEADERS=a|b -P older_standard.cmake
string(REPLACE "|" ";" HEADERS "${HEADERS}")
foreach(header IN LISTS HEADERS)
  set(unit ${WORK}/older_standard.cpp)
  file(WRITE ${unit} "#include \"${header}\"\n")
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -I ${STAGE} ${unit}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
  string(REGEX MATCH "error: [^\n]*" first "${errors}")
  if(result EQUAL 0 OR NOT first MATCHES "need C\\+\\+20")
    message(FATAL_ERROR "${header} below C++20 does not stop with the standard's message "
                        "first:\n${errors}")
  endif()
endforeach()
