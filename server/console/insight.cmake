# The console's notifications and insight: composing and sending messages,
# their history, and the usage tables, charts and CSV of the insight page.
brazzly_library(NAME console_insight
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AppTopics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CsvTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DayBarChart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightApi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightPeriod.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsightSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationComposer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationsApi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PhonePreview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PostgresNotificationHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SqliteNotificationHistory.cpp
  DEPS brazzly_server brazzly_server_console brazzly_server_accounts brazzly_sqlite brazzly_postgres nlohmann_json::nlohmann_json)
target_link_libraries(brazzly_server PUBLIC brazzly_console_insight)
