# velled_program(<target>)
# Every program of the Check build carries the sanitizers' settings and suppressions.
function(velled_program target)
  if(CMAKE_BUILD_TYPE STREQUAL "Check" AND VELLED_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
  endif()
endfunction()

# velled_library(<folder> [DEPS <targets>...])
# One static library per folder under src/, named velled_<folder>, built from every
# .cpp below it. Dependencies point down only.
function(velled_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    # Not built yet: stands in for its dependencies so the chain above it links.
    add_library(velled_${name} INTERFACE)
    target_link_libraries(velled_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(velled_${name} STATIC ${sources})
  # Unity batches: the Qt headers are parsed once per batch instead of once per file,
  # which matters on two-core machines. Names in anonymous namespaces must therefore be
  # unique within a library.
  set_target_properties(velled_${name} PROPERTIES UNITY_BUILD ${VELLED_UNITY_BUILD}
                        UNITY_BUILD_BATCH_SIZE 12)
  target_include_directories(velled_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(velled_${name} PUBLIC ${ARG_DEPS})
  target_precompile_headers(velled_${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
endfunction()

# velled_tests(<folder> [DEPS <targets>...] [FILTER <gtest filter>])
# One test program per folder under tests/, discovered by CTest (the cells FILTER
# selects, all when it is not given).
function(velled_tests folder)
  cmake_parse_arguments(ARG "" "FILTER" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc)
  if(NOT sources)
    return()
  endif()
  add_executable(velled_${name}_tests ${sources})
  velled_program(velled_${name}_tests)
  target_link_libraries(velled_${name}_tests PRIVATE velled_test_support ${ARG_DEPS})
  target_precompile_headers(velled_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
  # A test's own limit wins over ctest's --timeout; both scale with the build's slowness.
  math(EXPR discovery "60 * ${VELLED_TEST_TIME_SCALE}")
  math(EXPR limit "120 * ${VELLED_TEST_TIME_SCALE}")
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  gtest_discover_tests(velled_${name}_tests
    TEST_FILTER "${ARG_FILTER}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${limit})
endfunction()
