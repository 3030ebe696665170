# ke_loads_server(<target>): the program loads the server with dlopen from the folder that
# KE_LIB_DIR names, so the server and the log library it loads are built before it.
# KE_HESK_TEST_DIR (in a build with tests) is the folder of the log library with the test
# switches, which the tests' settings name when they watch or steer it.
function(ke_loads_server target)
  target_compile_definitions(${target} PRIVATE KE_LIB_DIR="$<TARGET_FILE_DIR:ke_framework_impl>")
  add_dependencies(${target} ke_framework_impl Hesk)
  if(TARGET Hesk_test_hooks)
    target_compile_definitions(${target} PRIVATE
      KE_HESK_TEST_DIR="$<TARGET_FILE_DIR:Hesk_test_hooks>")
    add_dependencies(${target} Hesk_test_hooks)
  endif()
endfunction()

# ke_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LOADS_SERVER])
# One GoogleTest program per area; ctest runs each program as one test. The message catalog
# lies beside the test programs, which stand for the server's own module. LOADS_SERVER: the
# program reaches the server as a client does, loaded with dlopen (see ke_loads_server).
function(ke_add_test)
  cmake_parse_arguments(T "LOADS_SERVER" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Test helpers are included by their path from the top of the tree.
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_dependencies(${T_NAME} ke_message_catalog)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(environment
    KE_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    UBSAN_OPTIONS=print_stacktrace=1
    TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp)
  if(T_LOADS_SERVER)
    ke_loads_server(${T_NAME})
    # The leak checker of this toolchain misreads the dynamic thread-local blocks of libraries
    # loaded with dlopen once a thread that used them has ended, and crashes in its final scan;
    # heap blocks reachable only from thread-local storage are not taken as roots here.
    list(APPEND environment LSAN_OPTIONS=use_tls=0)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
endfunction()

# ke_add_program_folders(): every folder beside the calling CMakeLists.txt that has a
# CMakeLists.txt of its own, in name order (one folder per area, for tests and benchmarks).
function(ke_add_program_folders)
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT folders)
  foreach(dir IN LISTS folders)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
