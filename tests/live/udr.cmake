# The same live-server test with the UDR module: the private root that run-live-test makes
# copies its plugins.conf from a Firebird home whose UDR engine loads modules from the build
# folder (tools/firebird/make-udr-home).
if(TARGET qal_stat_udr)
  set(QAL_UDR_HOME ${CMAKE_CURRENT_BINARY_DIR}/udr-home)
  add_test(NAME udr_live_home
    COMMAND ${PROJECT_SOURCE_DIR}/tools/firebird/make-udr-home ${QAL_UDR_HOME}
            $<TARGET_FILE_DIR:qal_stat_udr>)
  set_tests_properties(udr_live_home PROPERTIES FIXTURES_SETUP qal_udr_home LABELS "live;udr")
  add_test(NAME udr_live_server
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-live-test $<TARGET_FILE_DIR:qal_stat_udr>
            ${PROJECT_SOURCE_DIR}/sql/qal_stat_udr.sql ${CMAKE_CURRENT_BINARY_DIR}/work-udr)
  set_tests_properties(udr_live_server PROPERTIES FIXTURES_REQUIRED qal_udr_home
    ENVIRONMENT QAL_FIREBIRD_HOME=${QAL_UDR_HOME} LABELS "live;udr" TIMEOUT 300)
endif()
