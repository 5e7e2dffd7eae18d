# Helpers shared by the subsystem folders.
include_guard(GLOBAL)

# orvctl_library(NAME SOURCES ... DEPS ...): a static library of one subsystem.
function(orvctl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# orvctl_unit_tests(NAME SOURCES ... DEPS ...): a GoogleTest binary registered with ctest.
# Test sources are collected here and compiled once the test tree is configured.
function(orvctl_unit_tests name)
  if(NOT ORVCTL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORVCTL_TEST_TARGETS ${name})
  set_property(GLOBAL PROPERTY ORVCTL_TEST_${name}_SOURCES ${ARG_SOURCES})
  set_property(GLOBAL PROPERTY ORVCTL_TEST_${name}_DEPS ${ARG_DEPS})
  set_property(GLOBAL PROPERTY ORVCTL_TEST_${name}_DIR ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(orvctl_finish_tests)
  include(GoogleTest)
  get_property(targets GLOBAL PROPERTY ORVCTL_TEST_TARGETS)
  foreach(name IN LISTS targets)
    get_property(sources GLOBAL PROPERTY ORVCTL_TEST_${name}_SOURCES)
    get_property(deps GLOBAL PROPERTY ORVCTL_TEST_${name}_DEPS)
    get_property(dir GLOBAL PROPERTY ORVCTL_TEST_${name}_DIR)
    list(TRANSFORM sources PREPEND "${dir}/")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${deps} orvctl_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    # Only the end-to-end tests run build/orvctl; unit-test binaries need not wait for its link.
    if(dir MATCHES "/tests/e2e$")
      add_dependencies(${name} orvctl)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
