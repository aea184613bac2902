# Test executables. Every test folder is named here on purpose: a folder
# without sources, or a named source that is missing, stops the configure
# instead of leaving a suite out without a word.
include(GoogleTest)

set(TAVOLEN_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)
# The prepared-picture cache of the programs the tests run: in the build, never the user's.
set(TAVOLEN_TEST_CACHE "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
# What the unit and window tests run with.
set(TAVOLEN_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${TAVOLEN_TEST_CACHE}")

# Paths every test may use, and tests/ on the include path for tests/support.
function(tavolen_test_target target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    TAVOLEN_TEST_DATA_DIR="${TAVOLEN_TEST_DATA_DIR}"
    TAVOLEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVOLEN_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# The .cpp files matching `pattern` in a test folder; none is an error.
function(tavolen_test_sources out dir pattern)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${pattern})
  if(NOT sources)
    message(FATAL_ERROR "no test sources ${pattern} in tests/${dir}")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# One GoogleTest executable for every .cpp file in a test folder (not its
# subfolders). Its tests carry the labels "unit" and LABEL and run with the
# environment of every test (offscreen Qt, the cache folder in the build).
#   tavolen_gtest_dir(NAME test_settings DIR settings LABEL settings LIBS tavolen_settings)
#
# The properties are not given to gtest_discover_tests: it hands its
# PROPERTIES on as one flat list, so a list value (two variables in
# ENVIRONMENT, two labels) splits into loose words and every property after it
# is lost. A script of the folder's own, read by ctest after the discovery, sets
# them on the tests found. The discovered names stay those GoogleTest prints
# (NO_PRETTY_VALUES: "Suite.Test/3", not the parameter's text): a name with a
# bracket, a semicolon or a space would be left out of the list the script
# reads, and is awkward to select with -R.
function(tavolen_gtest_dir)
  cmake_parse_arguments(T "" "NAME;DIR;LABEL" "LIBS" ${ARGN})
  tavolen_test_sources(sources ${T_DIR} "*.cpp")
  add_executable(${T_NAME} ${sources})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  tavolen_test_target(${T_NAME})
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_LIST ${T_NAME}_TESTS)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
  file(WRITE ${script}
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT [==[${TAVOLEN_TEST_ENVIRONMENT}]==] LABELS [==[unit;${T_LABEL}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Qt's runtime folder for the window tests: in the build, made with the mode
# Qt asks for (0700) by a fixture that ctest runs before any test needing it.
# Without one Qt makes and leaves a runtime-USER folder in the temporary folder.
set(TAVOLEN_TEST_RUNTIME ${CMAKE_BINARY_DIR}/test-runtime)
function(tavolen_test_runtime_fixture)
  if(NOT TEST test_runtime_folder)
    add_test(NAME test_runtime_folder COMMAND install -d -m 700 ${TAVOLEN_TEST_RUNTIME})
    set_tests_properties(test_runtime_folder PROPERTIES FIXTURES_SETUP test_runtime LABELS "tree"
      ENVIRONMENT "${TAVOLEN_TEST_CACHE}")
  endif()
endfunction()

# One Qt Test executable per *_test.cpp file of a test folder, each linked
# with the folder's shared SUPPORT sources, run offscreen with the runtime
# folder above. Labels "ui" and LABEL.
#   tavolen_qtest_dir(PREFIX test_ui_main DIR ui/main LABEL ui_main SUPPORT main_test_support.cpp LIBS ...)
function(tavolen_qtest_dir)
  cmake_parse_arguments(T "" "PREFIX;DIR;LABEL" "SUPPORT;LIBS" ${ARGN})
  tavolen_test_sources(sources ${T_DIR} "*_test.cpp")
  set(support "")
  foreach(s ${T_SUPPORT})
    list(APPEND support ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/${s})
  endforeach()
  tavolen_test_runtime_fixture()
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    set(target ${T_PREFIX}_${stem})
    add_executable(${target} ${source} ${support})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR})
    target_link_libraries(${target} PRIVATE ${T_LIBS} Qt6::Test)
    tavolen_test_target(${target})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "${TAVOLEN_TEST_ENVIRONMENT};XDG_RUNTIME_DIR=${TAVOLEN_TEST_RUNTIME}"
      FIXTURES_REQUIRED test_runtime LABELS "ui;${T_LABEL}")
  endforeach()
endfunction()

# End-to-end scenarios of one harness: `python3 HARNESS --batch tavolen-batch SCENARIO`,
# named PREFIX_SCENARIO, labelled "e2e" and PREFIX. Exit status 77 is a skip.
function(tavolen_e2e_scenarios)
  cmake_parse_arguments(T "" "PREFIX;HARNESS;TIMEOUT" "SCENARIOS" ${ARGN})
  set(harness ${CMAKE_CURRENT_SOURCE_DIR}/${T_HARNESS})
  if(NOT EXISTS ${harness})
    message(FATAL_ERROR "missing end-to-end harness ${harness}")
  endif()
  foreach(scenario ${T_SCENARIOS})
    add_test(NAME ${T_PREFIX}_${scenario}
      COMMAND /usr/bin/python3 ${harness} --batch $<TARGET_FILE:tavolen-batch> ${scenario})
    set_tests_properties(${T_PREFIX}_${scenario} PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT ${T_TIMEOUT} LABELS "e2e;${T_PREFIX}" ENVIRONMENT "${TAVOLEN_TEST_CACHE}")
  endforeach()
endfunction()
