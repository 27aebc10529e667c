/*
 * Keeps the shared pointer to the favourites panel and has the local store list the recipes.
 */
#include "lists/dvPanelFavs.h"

#include "browse/CellLayoutPool.h"
#include "platform/ui/SceneObject.h"
#include "store/dvLocalDatabase.h"

namespace brazzly {

dvPanelFavs* dvPanelFavs::instance = nullptr;

dvPanelFavs::~dvPanelFavs()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelFavs::registerInstance()
{
    instance = this;
}

void dvPanelFavs::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelFavs::Setup_dvPanelFavs()
{
    // Set back before createFavRecords() runs, so this listing does not continue the count of an
    // earlier one.
    CellLayoutPool::_numberCellLayouts = 0;
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->createFavRecords();
}

void dvPanelFavs::ShowInfoTXT(int c)
{
    if (_infoTXT)
        _infoTXT->setActive(c == 0);
}

} // namespace brazzly
