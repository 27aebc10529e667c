#include "content/BrowserOpener.h"

#include "app/AppContext.h"

namespace brazzly {

void BrowserOpener::awake()
{
    pageToOpen = AppContext::current().settings().browserStartPage;
}

} // namespace brazzly
