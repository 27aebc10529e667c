/*
 * Reads an ingredient's ignore mark: "YES" counts, "y" and an empty text do not.
 */
#include "browse/recipeingredient.h"

#include "platform/text/UnicodeCase.h"

namespace brazzly {

bool recipeingredient::ignoreingredient() const
{
    return !ignore.empty() && platform::UnicodeCase::lower(ignore) == "yes";
}

} // namespace brazzly
