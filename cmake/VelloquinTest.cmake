# velloquin_add_test(NAME LABEL <folder> SOURCES <files...> LIBS <targets...>)
# One executable per test file, registered with CTest under the folder's label.
function(velloquin_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velloquin_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELLOQUIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VELLOQUIN_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT 600)
endfunction()
