# Regression and time-stamp tests. The first target links the ordinary heap; the second links a
# heap that counts every block and can fail any allocation, for the release-on-every-path and
# result-record tests.
add_executable(regression_tests
  regression_fit_test.cpp
  regression_poly_test.cpp
  regression_nist_test.cpp
  regression_fit_soundness_test.cpp
  timestamp_test.cpp)
target_link_libraries(regression_tests PRIVATE qal_test_support qal_exports qal_core qal_heap GTest::gtest_main)
target_compile_definitions(regression_tests PRIVATE
  "QAL_NIST_DIR=\"${PROJECT_SOURCE_DIR}/tests/data/nist\"")
gtest_discover_tests(regression_tests)

# libib_util.so where the installed server loads it from (Debian 12: package libib-util).
find_file(QAL_IB_UTIL_LIBRARY libib_util.so PATHS ${QAL_FIREBIRD_HOME}/lib NO_DEFAULT_PATH)
if(NOT QAL_IB_UTIL_LIBRARY)
  message(WARNING "libib_util.so not found (Debian package libib-util): its test will fail")
  set(QAL_IB_UTIL_LIBRARY "")
endif()

add_executable(regression_heap_tests
  regression_release_test.cpp
  timestamp_record_test.cpp)
target_link_libraries(regression_heap_tests PRIVATE qal_test_support qal_exports qal_core qal_test_heap
  GTest::gtest_main
  ${CMAKE_DL_LIBS})
target_compile_definitions(regression_heap_tests PRIVATE
  "QAL_IB_UTIL_LIBRARY=\"${QAL_IB_UTIL_LIBRARY}\"")
gtest_discover_tests(regression_heap_tests)
