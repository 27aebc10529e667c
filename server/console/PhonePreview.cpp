/*
 * Gives each preview kind its name as text; a value outside the enum also reads as "nothing".
 */
#include "server/console/PhonePreview.h"

namespace server::console {

const char* PhonePreview::kindName(Kind kind)
{
    switch (kind) {
    case Kind::alert: return "alert";
    case Kind::question: return "question";
    case Kind::opensRecipe: return "opensRecipe";
    case Kind::nothing: break;
    }
    return "nothing";
}

} // namespace server::console
