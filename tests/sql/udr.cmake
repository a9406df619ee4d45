# The same SQL regression tests against the UDR module, declared by sql/qal_stat_udr.sql, in a
# private root whose UDR engine loads modules from the build folder. Each test is compared with
# the same expected/<name>.out as the legacy module's, except where the UDR module's output
# differs (an infinite result is answered instead of refused; one error names the function):
# there expected-udr/<name>.out.diff gives the difference from the legacy output.
if(TARGET qal_stat_udr)
  set(QAL_UDR_ROOT ${CMAKE_BINARY_DIR}/firebird-udr)
  add_test(NAME udr_embedded_root
    COMMAND ${QAL_FIREBIRD_TOOLS}/make-udr-root ${QAL_UDR_ROOT} $<TARGET_FILE_DIR:qal_stat_udr>
            "Providers = Engine12")
  set_tests_properties(udr_embedded_root PROPERTIES FIXTURES_SETUP qal_udr_root LABELS sql)

  file(GLOB cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.sql)
  foreach(case IN LISTS cases)
    get_filename_component(name ${case} NAME_WE)
    set(difference ${CMAKE_CURRENT_LIST_DIR}/expected-udr/${name}.out.diff)
    if(NOT EXISTS ${difference})
      set(difference "")
    endif()
    add_test(NAME udr_${name}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-udr-sql-test ${QAL_UDR_ROOT}
              ${PROJECT_SOURCE_DIR}/sql/qal_stat_udr.sql ${CMAKE_BINARY_DIR}/tests/sql/udr ${case}
              ${CMAKE_CURRENT_LIST_DIR}/expected/${name}.out ${difference})
    set_tests_properties(udr_${name} PROPERTIES FIXTURES_REQUIRED qal_udr_root
      LABELS "sql;udr" TIMEOUT 120)
  endforeach()

  # 1,000,000 time-stamp results by value under the default settings: nothing to free, bounded
  # memory.
  add_test(NAME udr_no_leak
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/no-leak ${QAL_UDR_ROOT}
            ${PROJECT_SOURCE_DIR}/sql/qal_stat_udr.sql ${CMAKE_BINARY_DIR}/tests/sql/udr_no_leak)
  set_tests_properties(udr_no_leak PROPERTIES FIXTURES_REQUIRED qal_udr_root
    LABELS "sql;udr" TIMEOUT 300)

  # cmake --install: the UDR module's layout, and the installed module answering through the
  # installed script. Installs of one build folder do not run at the same time (each rewrites
  # its install_manifest.txt).
  add_test(NAME udr_install
    COMMAND ${PROJECT_SOURCE_DIR}/tests/udr/install-check-udr ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/tests/udr/install)
  set_tests_properties(udr_install PROPERTIES LABELS "sql;udr" TIMEOUT 120
    RESOURCE_LOCK qal_cmake_install)
  if(TEST sql_install)
    set_tests_properties(sql_install PROPERTIES RESOURCE_LOCK qal_cmake_install)
  endif()
endif()
