/*
 * Moves the form on and off the screen and passes its contents to the database client.
 * ShowHide(true) clears the comment and the stars before it starts loading, so old input is not
 * left under the new answer.
 */
#include "content/survey.h"

#include "api/dvDatabseManager.h"
#include "browse/rateCell.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"

namespace brazzly {

survey* survey::instance = nullptr;

survey::~survey()
{
    if (instance == this)
        instance = nullptr;
}

void survey::awake()
{
    // Has to be read before the first ShowHide(true) moves the object to {0, 0}.
    _offPOS = object()->anchoredPosition();
    instance = this;
}

void survey::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

void survey::ShowHide(bool v)
{
    if (!v) {
        object()->setAnchoredPosition(_offPOS);
        return;
    }
    if (_commentIF)
        _commentIF->setText("");
    for (rateCell* row : _ratings)
        if (row)
            row->Reset();
    object()->setAnchoredPosition({0, 0});
    // Counted before GetSurvey() starts, so that request belongs to the new number.
    ++m_openings;
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->GetSurvey());
}

int survey::ratingAt(int position) const
{
    // With four star rows in the layout, ratingAt(4) gives 0.
    if (position < 0 || position >= static_cast<int>(_ratings.size()))
        return 0;
    const rateCell* row = _ratings[static_cast<std::size_t>(position)];
    return row ? row->_rating : 0;
}

void survey::SaveSurvey()
{
    if (!dvDatabseManager::instance)
        return;
    std::string comment = _commentIF ? _commentIF->text() : std::string();
    startSequence(dvDatabseManager::instance->SaveSurvey(comment, ratingAt(0), ratingAt(1), ratingAt(2), ratingAt(3),
                                                          ratingAt(4), _btns));
}

} // namespace brazzly
