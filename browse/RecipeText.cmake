# How a recipe's title, timings and ingredient lines read, free of the
# screen: the details panel and the server's console both link this one
# library, so the console's previews are the phone's own texts. Included
# by browse/ and, in builds without the app's folders, by server/console/.
include_guard(GLOBAL)
brazzly_library(NAME recipe_text
  SOURCES
    ${PROJECT_SOURCE_DIR}/browse/recipeDetailsText.cpp
    ${PROJECT_SOURCE_DIR}/browse/recipeingredient.cpp
    ${PROJECT_SOURCE_DIR}/browse/recipeingredientDisplay.cpp
  DEPS brazzly_base brazzly_text)
