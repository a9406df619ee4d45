# The UDR module's series belong to their attachment, through a real server, embedded and live:
# isolation between attachments, users and databases, and every leaked series freed when its
# attachment ends (run-udr-ownership-test), with the test-only build qal_stat_udr_probe.
# qal_stat_udr_probe is defined in tests/udr, added after this folder; it exists whenever the
# UDR module does.
if(TARGET qal_stat_udr)
  add_test(NAME udr_ownership_live
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-udr-ownership-test
            $<TARGET_FILE_DIR:qal_stat_udr_probe> ${PROJECT_SOURCE_DIR}/sql/qal_stat_udr.sql
            ${CMAKE_CURRENT_BINARY_DIR}/work-ownership)
  set_tests_properties(udr_ownership_live PROPERTIES LABELS "live;udr" TIMEOUT 300)
endif()
