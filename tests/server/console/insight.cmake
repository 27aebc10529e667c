brazzly_test(NAME console_insight
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CsvTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DayBarChartTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ServerTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightApiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightPeriodTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightReportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationComposerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationHistoryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationInsightRoutesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationsApiTest.cpp
  DEPS brazzly_console_insight brazzly_test_postgres brazzly_server brazzly_json brazzly_files PkgConfig::HTTPLIB
       nlohmann_json::nlohmann_json)
add_dependencies(test_console_insight brazzly-server)
