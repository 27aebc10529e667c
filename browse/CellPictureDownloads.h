#pragma once
// Carries the list cells' picture downloads. A cell waits for its download
// here rather than owning it, so that a download outlives a cell emptied by
// a panel change: it still finishes and gives its slot back (the main
// manager's webRequestsSent), as the download limiter counts on.
//
// One instance, on an object of the main screen that is never hidden.

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResult.h"
#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

#include <memory>

namespace brazzly {

class CellPictureDownloads : public platform::ui::SceneComponent {
public:
    struct Outcome {
        bool done = false;
        platform::HttpResult result;
    };

    static CellPictureDownloads* instance;

    ~CellPictureDownloads() override;
    void awake() override;
    void onDestroy() override;

    // Sends the request; the outcome fills in when it ends, and the slot is
    // given back then, whoever still waits for it.
    std::shared_ptr<const Outcome> start(platform::HttpRequest request);

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

private:
    platform::Sequence carry(platform::HttpRequest request, std::shared_ptr<Outcome> outcome);
};

} // namespace brazzly
