#include "browse/dvPanelCategories.h"

#include "api/dvDatabseManager.h"
#include "browse/CellLayoutPool.h"

namespace brazzly {

dvPanelCategories* dvPanelCategories::instance = nullptr;

dvPanelCategories::~dvPanelCategories()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelCategories::awake()
{
    dinevoPanel::awake();
    registerInstance();
}

void dvPanelCategories::onDestroy()
{
    forgetInstance();
}

void dvPanelCategories::registerInstance()
{
    instance = this;
}

void dvPanelCategories::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelCategories::Setup_dvPanelCategories()
{
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->getRecipeCategories());
}

void dvPanelCategories::setupCell(int _cellpos, int _whichCell, int id, std::string category, std::string image,
                                  int order, int hidden, int recorder, bool)
{
    cellpos = _cellpos;
    whichCell = _whichCell;
    if (hidden != 0)
        return;
    if (CellLayoutPool::holdsId(id))
        return;
    CellLayoutPool::place({this, id, std::move(category), std::move(image), order, recorder, type});
}

void dvPanelCategories::setupCell(int _cellpos, int _whichCell, int id, std::string category, bool)
{
    cellpos = _cellpos;
    whichCell = _whichCell;
    CellLayoutPool::place({this, id, std::move(category), std::string(), 0, 0, 2});
}

} // namespace brazzly
