#pragma once
// The recipe server's endpoints: path, method, whether the request waits for
// the end of the current frame before it is sent, and whether the API key
// goes first in its form as "key". The form fields themselves are built by
// each request operation, in the order the server expects.

#include <string_view>

namespace brazzly {

struct Endpoint {
    enum class Method { Get, Post };

    std::string_view path;
    Method method = Method::Post;
    bool waitsForEndOfFrame = false;
    bool sendsKey = false;
};

namespace endpoints {

using M = Endpoint::Method;

inline constexpr Endpoint getCategories{"/getCategories.php", M::Get, false, false};
inline constexpr Endpoint getItemsCategories{"/getItemsCategories.php", M::Post, false, false};
inline constexpr Endpoint getRecipeCategories{"/getRecipeCategories.php", M::Get, true, false};
inline constexpr Endpoint getRecipesCatListOrder{"/getRecipesCatListOrder.php", M::Post, true, false};
inline constexpr Endpoint getRecipesByTime{"/getRecipesByTime.php", M::Post, true, false};
inline constexpr Endpoint getCookingTimes{"/getCookingTimes.php", M::Post, false, false};
inline constexpr Endpoint getRecipeDetails{"/getRecipeDetails.php", M::Post, true, false};
inline constexpr Endpoint getRecipeName{"/getRecipeName.php", M::Post, false, false};
inline constexpr Endpoint getImageThumbFromName{"/getImageThumbFromName.php", M::Post, false, false};
inline constexpr Endpoint searchNameIngredient{"/searchNameIngredient.php", M::Post, true, false};
inline constexpr Endpoint updateIngredientAdded{"/updateIngredientAdded.php", M::Post, false, false};
inline constexpr Endpoint updateShop{"/updateShop.php", M::Post, false, true};
inline constexpr Endpoint addUser{"/addUser.php", M::Post, false, true};
inline constexpr Endpoint getUser{"/getUser.php", M::Post, false, true};
inline constexpr Endpoint deleteUser{"/deleteUser.php", M::Post, false, true};
inline constexpr Endpoint updateUserVerified{"/updateUserVerified.php", M::Post, false, true};
inline constexpr Endpoint getSurvey{"/getSurvey.php", M::Post, false, true};
inline constexpr Endpoint editSurvey{"/editSurvey.php", M::Post, false, true};
inline constexpr Endpoint getContent{"/getContent.php", M::Post, false, false};

} // namespace endpoints

} // namespace brazzly
