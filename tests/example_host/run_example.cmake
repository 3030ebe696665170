# cmake -DTREE_BUILD=... -DEXAMPLE_SOURCE=... -DWORK=... -DGENERATOR=... -DCXX=...
#       [-DCXX_LAUNCHER=...] -P run_example.cmake
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${prefix} ${WORK}/build ${WORK}/run)

run("Installing" ${CMAKE_COMMAND} --install ${TREE_BUILD} --prefix ${prefix})
# Nothing of the server's own headers is installed.
file(GLOB_RECURSE installed RELATIVE ${prefix}/include/ke_framework ${prefix}/include/*)
foreach(header IN LISTS installed)
  if(NOT header MATCHES "^(typelib|platform/com)/[a-z_]+\\.h$" OR header STREQUAL "typelib/typelib.h")
    message(FATAL_ERROR "installed a header a host has no use for: ${header}")
  endif()
endforeach()

# The pkg-config file names the runtime and the server where they were installed.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" ${PKG_CONFIG} --variable=server ke_framework)
string(STRIP "${output}" server)
run("pkg-config" ${PKG_CONFIG} --libs ke_framework)
if(NOT EXISTS "${server}" OR NOT output MATCHES "-lke_com")
  message(FATAL_ERROR "the pkg-config file does not name the installed copy: ${server} ${output}")
endif()

set(launcher "")
if(CXX_LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER})
endif()
run("Configuring the example" ${CMAKE_COMMAND} -S ${EXAMPLE_SOURCE} -B ${WORK}/build
  -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} ${launcher} -DCMAKE_PREFIX_PATH=${prefix})
run("Building the example" ${CMAKE_COMMAND} --build ${WORK}/build)
run("Running the example" ${WORK}/build/ke_example ${WORK}/run)
message(STATUS "ke_example:\n${output}")

foreach(expected "ke_framework [0-9]+\\.[0-9]+\\.[0-9]+" "Name = Example product"
    "Vendor: not set" "zip entry hello.txt \\(6 bytes\\)")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the example's output lacks \"${expected}\"")
  endif()
endforeach()
