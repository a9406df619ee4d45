# The fit and the time stamps. The heap tests link the test heap, which keeps every block and can
# fail any allocation, for the release-on-every-path and result-record tests.
add_executable(fit_tests
  regression_fit_test.cpp
  regression_poly_test.cpp
  regression_nist_test.cpp
  regression_fit_soundness_test.cpp)
target_link_libraries(fit_tests PRIVATE qal_test_support qal_exports qal_core qal_heap
  GTest::gtest_main)
target_compile_definitions(fit_tests PRIVATE
  "QAL_NIST_DIR=\"${PROJECT_SOURCE_DIR}/tests/data/nist\"")
gtest_discover_tests(fit_tests PROPERTIES LABELS asan)

add_executable(timestamp_tests timestamp_test.cpp)
target_link_libraries(timestamp_tests PRIVATE qal_test_support qal_exports qal_core qal_heap
  GTest::gtest_main)
gtest_discover_tests(timestamp_tests PROPERTIES LABELS asan)

# libib_util.so where the installed server loads it from (Debian 12: package libib-util).
find_file(QAL_IB_UTIL_LIBRARY libib_util.so PATHS ${QAL_FIREBIRD_HOME}/lib NO_DEFAULT_PATH)
if(NOT QAL_IB_UTIL_LIBRARY)
  message(WARNING "libib_util.so not found (Debian package libib-util): its test will fail")
  set(QAL_IB_UTIL_LIBRARY "")
endif()

add_executable(fit_heap_tests regression_release_test.cpp)
target_link_libraries(fit_heap_tests PRIVATE qal_test_support qal_exports qal_core qal_test_heap
  GTest::gtest_main)
gtest_discover_tests(fit_heap_tests PROPERTIES LABELS asan)

add_executable(timestamp_record_tests timestamp_record_test.cpp)
target_link_libraries(timestamp_record_tests PRIVATE qal_test_support qal_exports qal_core
  qal_test_heap GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(timestamp_record_tests PRIVATE
  "QAL_IB_UTIL_LIBRARY=\"${QAL_IB_UTIL_LIBRARY}\"")
gtest_discover_tests(timestamp_record_tests PROPERTIES LABELS asan)
