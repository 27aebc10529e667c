// The content pages and the survey over real HTTP on 127.0.0.1: the whole
// app on libcurl against brazzly-server in-process with its sample
// catalogue.

#include "tests/support/app/LoopbackServerApp.h"

#include "app/dinevoManager.h"
#include "browse/rateCell.h"
#include "content/dvPanelTermsConditions.h"
#include "content/survey.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// Adds two helpers to the loopback fixture, which runs the app and the server together. Answers
// arrive over a real connection, so a test waits for a condition instead of stepping a fixed
// number of frames.
class ContentEndToEnd : public LoopbackServerApp {
protected:
    bool idle(const platform::ui::SceneComponent& component)
    {
        // A page's load runs as a sequence on its component, so none running means the answer has
        // been handled. The result is false if that doesn't happen in time, and the tests assert
        // it before they read any field.
        return runUntil([&] { return component.runningSequenceCount() == 0; });
    }

    std::vector<std::string> dialogTitles()
    {
        std::vector<std::string> titles;
        // The history also keeps dialogs that are no longer up, so a dialog that came and went is
        // still seen.
        for (const platform::Dialog& dialog : app->dialogs().history())
            titles.push_back(dialog.title);
        return titles;
    }
};

TEST_F(ContentEndToEnd, TheSamplePagesFillEveryFieldAndLink)
{
    dinevoManager& manager = *dinevoManager::instance;
    manager.addAboutUs();
    dvPanelTermsConditions& about = *manager._dvPanelAboutUs;
    ASSERT_TRUE(idle(about));
    // at() throws if the page has fewer fields than expected, where plain indexing would read past
    // the end.
    EXPECT_EQ(about._content.at(0)->text(), "About Brazzly");
    EXPECT_NE(about._content.at(1)->text().find("kettle grill"), std::string::npos);
    EXPECT_EQ(about._sociallinks, (std::vector<std::string>{"https://www.brazzly.example/our-story",
                                                            "https://social.brazzly.example/brazzly",
                                                            "https://video.brazzly.example/channel/brazzly"}));

    manager.addContactUs();
    dvPanelTermsConditions& contact = *manager._dvPanelContactUs;
    ASSERT_TRUE(idle(contact));
    EXPECT_EQ(contact._content.at(0)->text(), "Get in touch");
    EXPECT_NE(contact._content.at(3)->text().find("01632 960 123"), std::string::npos);
    EXPECT_EQ(contact._sociallinks,
              (std::vector<std::string>{"mailto:hello@brazzly.example", "https://www.brazzly.example/help"}));
    // A failed load would raise an alert, so an empty history means that both pages arrived
    // without one.
    EXPECT_TRUE(dialogTitles().empty());
}

TEST_F(ContentEndToEnd, ASavedSurveyComesBackAtTheNextOpening)
{
    ASSERT_NE(dvLocalDatabase::instance, nullptr);
    // The process id makes the user's id differ between runs. The check for an empty form below
    // needs a user for whom nothing has been saved.
    dvLocalDatabase::instance->AddUser("content-e2e-" + std::to_string(::getpid()), "Sam", "sam@example.org", "", "",
                                       1, 1, "202401021530");
    survey& form = *survey::instance;

    // A new user has nothing saved.
    form.ShowHide(true);
    ASSERT_TRUE(idle(form));
    for (rateCell* row : form._ratings)
        EXPECT_EQ(row->_rating, 0);

    // Stars are counted from 0 and ratings from 1: pressing star 3 gives a rating of 4, and star 0
    // gives 1. Rows 1, 2 and 4 are left alone and must come back as 0.
    form._ratings[0]->PressedStar(3);
    form._ratings[3]->PressedStar(0);
    // The ampersand separates fields in a form body, so it has to be encoded on the way out, or
    // the comment would be cut off after the first word.
    form._commentIF->setText("Smoky & good");
    form.SaveSurvey();
    ASSERT_TRUE(idle(form));
    // Exactly one dialog: the save was confirmed, and the first opening raised no alert.
    ASSERT_EQ(dialogTitles(), std::vector<std::string>{"Thanks"});

    form.ShowHide(true);
    ASSERT_TRUE(idle(form));
    std::vector<int> ratings;
    for (rateCell* row : form._ratings)
        ratings.push_back(row->_rating);
    EXPECT_EQ(ratings, (std::vector<int>{4, 0, 0, 1, 0}));
    EXPECT_EQ(form._commentIF->text(), "Smoky & good");
}

} // namespace
} // namespace brazzly
