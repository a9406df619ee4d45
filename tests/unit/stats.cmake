# Unit tests of the descriptive statistics on the core, linked directly.
add_executable(stats_tests
  stats_mean_test.cpp
  stats_variance_test.cpp
  stats_sort_test.cpp
  stats_moments_test.cpp
  stats_nist_test.cpp)
target_link_libraries(stats_tests PRIVATE qal_test_support qal_core qal_heap GTest::gtest_main)
target_compile_definitions(stats_tests PRIVATE
  "QAL_NIST_DIR=\"${PROJECT_SOURCE_DIR}/tests/data/nist\"")
gtest_discover_tests(stats_tests PROPERTIES LABELS asan)

# The statistics through the exported entry points, under a host's 53-bit x87 precision and
# flush-to-zero SSE control word.
add_executable(host_control_words_tests stats_exports_test.cpp $<TARGET_OBJECTS:qal_exports>)
target_link_libraries(host_control_words_tests PRIVATE qal_test_support qal_core qal_heap
  GTest::gtest_main)
gtest_discover_tests(host_control_words_tests PROPERTIES LABELS asan)

# One series named by several threads at once, through the exported entry points.
add_executable(shared_series_tests shared_series_test.cpp $<TARGET_OBJECTS:qal_exports>)
target_link_libraries(shared_series_tests PRIVATE qal_test_support qal_core qal_heap
  GTest::gtest_main Threads::Threads)
gtest_discover_tests(shared_series_tests PROPERTIES LABELS threads)
