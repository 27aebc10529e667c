# The app's folders call each other's classes (the main manager, the server
# client, the local store and the panels reach one another through their
# single instances), so their libraries link one another. CMake allows such
# cycles between static libraries and repeats them on the link line. Folders
# that have not joined the build yet are skipped.

set(BRAZZLY_APP_FOLDER_LIBRARIES
  brazzly_app brazzly_api brazzly_store brazzly_browse brazzly_lists
  brazzly_accounts brazzly_messaging brazzly_content brazzly_layout)

set(BRAZZLY_APP_PLATFORM_LIBRARIES
  brazzly_config brazzly_runtime brazzly_ui brazzly_net brazzly_json brazzly_sqlite
  brazzly_prefs brazzly_secure brazzly_files brazzly_dialogs brazzly_system
  brazzly_links brazzly_android brazzly_image brazzly_text)

# brazzly_app_library(NAME name SOURCES ... [DEPS ...])
# An app folder's library, linked to the platform and to every other app
# folder's library.
function(brazzly_app_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(others "")
  foreach(library IN LISTS BRAZZLY_APP_FOLDER_LIBRARIES)
    if(NOT library STREQUAL "brazzly_${ARG_NAME}")
      list(APPEND others "$<TARGET_NAME_IF_EXISTS:${library}>")
    endif()
  endforeach()
  brazzly_library(NAME ${ARG_NAME}
    SOURCES ${ARG_SOURCES}
    DEPS ${BRAZZLY_APP_PLATFORM_LIBRARIES} ${others} ${ARG_DEPS})
endfunction()
