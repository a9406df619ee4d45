# The same SQL regression tests against the UDR module, declared by sql/qal_stat_udr.sql, in a
# private root whose UDR engine loads modules from the build folder. Each test is compared with
# the same expected/<name>.out as the legacy module's, except where the UDR module's output
# differs (a result that is infinite or NaN is answered instead of refused; some errors name
# the function otherwise):
# there expected-udr/<name>.out.diff gives the difference from the legacy output.
if(TARGET qal_stat_udr)
  set(QAL_UDR_ROOT ${CMAKE_BINARY_DIR}/firebird-udr)
  add_test(NAME udr_embedded_root
    COMMAND ${QAL_FIREBIRD_TOOLS}/make-udr-root --embedded ${QAL_UDR_ROOT}
            $<TARGET_FILE_DIR:qal_stat_udr>)
  set_tests_properties(udr_embedded_root PROPERTIES FIXTURES_SETUP qal_udr_root LABELS sql)

  qal_add_sql_tests(udr ${PROJECT_SOURCE_DIR}/sql/qal_stat_udr.sql ${QAL_UDR_ROOT} qal_udr_root
    "sql;udr" DIFFERENCES expected-udr)

  # 1,000,000 time-stamp results by value under the default settings: nothing to free, bounded
  # memory.
  add_test(NAME udr_no_leak
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/no-leak ${QAL_UDR_ROOT}
            ${PROJECT_SOURCE_DIR}/sql/qal_stat_udr.sql ${CMAKE_BINARY_DIR}/tests/sql/udr_no_leak)
  set_tests_properties(udr_no_leak PROPERTIES FIXTURES_REQUIRED qal_udr_root
    LABELS "sql;udr" TIMEOUT 300)

  # cmake --install: the UDR module's layout, and the installed module answering through the
  # installed script.
  add_test(NAME udr_install
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/install-check ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/tests/udr/install udr)
  set_tests_properties(udr_install PROPERTIES LABELS "sql;udr" TIMEOUT 120
    RESOURCE_LOCK qal_cmake_install)
endif()
