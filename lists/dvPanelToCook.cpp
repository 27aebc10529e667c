/*
 * Lists the planned recipes by handing the work to the local store, which reports back their
 * number for the empty-list line.
 */
#include "lists/dvPanelToCook.h"

#include "browse/CellLayoutPool.h"
#include "platform/ui/SceneObject.h"
#include "store/dvLocalDatabase.h"

namespace brazzly {

dvPanelToCook* dvPanelToCook::instance = nullptr;

dvPanelToCook::~dvPanelToCook()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelToCook::registerInstance()
{
    instance = this;
}

void dvPanelToCook::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelToCook::Setup_dvPanelToCook()
{
    // The count is static, so it is zeroed before the store lists anything; otherwise an earlier
    // count would carry over.
    CellLayoutPool::_numberCellLayouts = 0;
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->createToCookRecords();
}

void dvPanelToCook::ShowInfoTXT(int c)
{
    if (_infoTXT)
        _infoTXT->setActive(c == 0);
}

} // namespace brazzly
