/*
 * Plays a list of tour steps against the running app. Each step has its run tag filled in, is put
 * into words for the report, and then goes through one switch that taps, types, waits, checks,
 * takes a shot or calls a service. Input is queued on the runtime and a frame is run after it, so
 * the app gets a turn before the next step. Steps that look for something read the visible texts
 * or the scene anew, as earlier frames may have changed them. Failures travel back as a Status,
 * and many carry a list of what was on screen.
 */
#include "shell/TourRunner.h"

#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/SurfaceTarget.h"
#include "platform/runtime/InputEvent.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"
#include "shell/MailedLinks.h"
#include "shell/PlainHttpGet.h"
#include "shell/ShellScreen.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace brazzly::shell {

namespace {

using platform::Error;
using platform::InputEvent;
using platform::Key;
using platform::Status;
using platform::ui::Vec2;

// A scroll is this many drag movements, a frame each, as a finger makes.
constexpr int scrollMoves = 8;

// Names are compared exactly, so "Return" or "page up" finds nothing. The empty result becomes the
// "unknown key" error in pressKey().
std::optional<Key> keyNamed(const std::string& name)
{
    static const std::pair<const char*, Key> keys[] = {
        {"return", Key::Return}, {"escape", Key::Escape}, {"backspace", Key::Backspace}, {"delete", Key::Delete},
        {"tab", Key::Tab},       {"left", Key::Left},     {"right", Key::Right},         {"up", Key::Up},
        {"down", Key::Down},     {"home", Key::Home},     {"end", Key::End},             {"pageup", Key::PageUp},
        {"pagedown", Key::PageDown}};
    for (const auto& [keyName, key] : keys)
        if (name == keyName)
            return key;
    return std::nullopt;
}

// Flattens a text for use within an error line: "Save\r\nnow" becomes "Save / now".
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += " / ";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Keeps frames from running ahead of the wall clock: after the n-th frame
// it sleeps until n frame times have passed since it was made.
class WallClockPace {
public:
    // The clock starts here, so make the object right before the first frame it paces; time spent
    // earlier would count as lag.
    explicit WallClockPace(double frameTime) : m_frameTime(frameTime), m_start(Clock::now()) {}

    void afterFrame()
    {
        ++m_frames;
        // The due time is counted from the start and not from the previous frame, so small
        // oversleeps do not add up. At 1/60 s, frame 30 is due 0.5 s after the start. After a slow
        // frame the due time may already be past; the sleep then returns at once until the frames
        // have caught up.
        auto due = m_start + std::chrono::duration<double>(m_frames * m_frameTime);
        // Adding a duration in double gives a time point in double; the cast brings it back to the
        // clock's own ticks.
        std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
    }

private:
    using Clock = std::chrono::steady_clock;
    double m_frameTime;
    Clock::time_point m_start;
    std::int64_t m_frames = 0;
};

// Stream formatting leaves out trailing zeros: 15 reads "15", where std::to_string would give
// "15.000000".
std::string secondsText(double seconds)
{
    std::ostringstream out;
    out << seconds;
    return out.str();
}

// Seconds since 1970 and the process number: no two runs on one machine
// share it.
std::string freshRunTag()
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return std::to_string(seconds) + "-" + std::to_string(::getpid());
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, since an empty one
// matches at each position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

TourRunner::TourRunner(ShellScreen& screen, TourSettings settings)
    : m_screen(screen), m_settings(std::move(settings))
{
    // The frame time is a divisor when seconds are turned into frames, so zero or less falls back
    // to 60 frames a second.
    if (m_settings.frameTime <= 0)
        m_settings.frameTime = 1.0 / 60.0;
    // Made once per runner, so a text typed in one step and expected in a later one carries the
    // same tag, also across several calls of run().
    if (m_settings.runTag.empty())
        m_settings.runTag = freshRunTag();
}

// Defined here because the header only forward-declares the renderer and target types, and their
// unique_ptrs need the full types to delete them.
TourRunner::~TourRunner() = default;

Status TourRunner::run(const std::vector<TourStep>& steps)
{
    frame();
    for (const TourStep& written : steps) {
        // The tag goes in before the step is described, so the report and the error show the text
        // as the app gets it.
        TourStep step = withRunTag(written);
        // Decided before the step runs: it is the focus the text goes to.
        std::string shown = step.action == TourAction::Type && typingIntoPassword() ? describeMasked(step)
                                                                                    : describe(step);
        if (m_settings.report)
            m_settings.report("tour line " + std::to_string(step.line) + ": " + shown);
        // The error reuses `shown`, so a text that was masked for the report stays masked here
        // too.
        if (Status done = runStep(step); !done.ok())
            return Error{"tour line " + std::to_string(step.line) + " (" + shown + "): " + done.errorText()};
    }
    return Status::success();
}

// Works on a copy, which leaves the caller's steps as written for another run. The placeholder is
// replaced in `text`; `recipe` is passed on unchanged.
TourStep TourRunner::withRunTag(const TourStep& step) const
{
    TourStep tagged = step;
    replaceAll(tagged.text, TourStep::runPlaceholder, m_settings.runTag);
    return tagged;
}

// Looks at the focus as it is now, so the answer holds only until the next input or frame moves
// it. With no focused input it is false.
bool TourRunner::typingIntoPassword()
{
    platform::ui::TextInput* focused = m_screen.app().scene->input().focusedInput();
    return focused && focused->contentType() == platform::ui::ContentType::Password;
}

// Carries out one step whose texts are already tagged. There is no default case, so a compiler can
// warn when a new action is left out of the switch.
Status TourRunner::runStep(const TourStep& step)
{
    platform::Runtime& runtime = *m_screen.app().runtime;
    switch (step.action) {
    case TourAction::TapText:
        return tapText(step.text);
    case TourAction::TapPath:
        return tapPath(step.text);
    case TourAction::Type:
        // The whole text goes in as one event within one frame, not key by key.
        runtime.queueInput(InputEvent::typed(step.text));
        frame();
        return Status::success();
    case TourAction::PressKey:
        return pressKey(step.text);
    case TourAction::Scroll:
        return scroll(step);
    case TourAction::Back:
        back();
        return Status::success();
    case TourAction::WaitFrames:
        // The cast drops a fraction, so 2.9 runs two frames. A count within
        // TourParser::largestAmount fits an int.
        frames(static_cast<int>(step.amount));
        return Status::success();
    case TourAction::WaitSeconds:
        // Rounds up so that the wait is not cut short: 0.51 s at 1/60 is 30.6, hence 31 frames.
        // The small subtraction absorbs division noise; without it a quotient of
        // 120.00000000000001 would run 121 frames.
        pacedFrames(static_cast<int>(std::ceil(step.amount / m_settings.frameTime - 1e-9)));
        return Status::success();
    case TourAction::WaitUntilText:
        return waitUntilText(step.text, step.amount);
    case TourAction::AnswerDialog: {
        platform::DialogService* dialogs = m_screen.app().dialogs;
        // The service pointer may be null, so it is tested before it is asked for a pending
        // dialog.
        if (!dialogs || !dialogs->hasPending())
            return Error{"no dialog is open. " + onScreen()};
        if (Status answered = dialogs->answer(step.text); !answered.ok())
            return Error{answered.errorText() + ". " + onScreen()};
        frame();
        return Status::success();
    }
    case TourAction::DeliverLink:
        if (!m_screen.app().deliverLink)
            return Error{"this app takes no links"};
        m_screen.app().deliverLink(step.text);
        frame();
        return Status::success();
    case TourAction::GoOffline:
    case TourAction::GoOnline:
        // Both cases share this call; the comparison yields true for going online and false for
        // going offline.
        runtime.device().setInternetReachable(step.action == TourAction::GoOnline);
        frame();
        return Status::success();
    case TourAction::LoseFocus:
    case TourAction::RegainFocus:
        runtime.queueFocusChange(step.action == TourAction::RegainFocus);
        frame();
        return Status::success();
    case TourAction::ExpectVisible:
        return expect(step.text, true);
    case TourAction::ExpectAbsent:
        return expect(step.text, false);
    case TourAction::Screenshot:
        return screenshot(step.text);
    case TourAction::FollowMail:
        return followMail(step.text);
    case TourAction::SendPush:
        return sendPush(step);
    }
    // Reached only by an action value that none of the cases names.
    return Error{"this step is not known to the runner"};
}

// One pass serves both kinds of match: an equal text returns at once, while the first containing
// one is only remembered. With "Save as" before "Save", the wanted text "Save" finds the second.
// An empty wanted text is contained in every text, so it yields the first one considered unless
// one is itself empty. The result is a copy and does not depend on `texts` living on.
std::optional<ScreenText> TourRunner::findText(const std::vector<ScreenText>& texts, const std::string& wanted,
                                               bool frontLayerOnly)
{
    const ScreenText* partial = nullptr;
    for (const ScreenText& text : texts) {
        if (frontLayerOnly && !text.onFrontLayer)
            continue;
        if (text.text == wanted)
            return text;
        if (!partial && text.text.find(wanted) != std::string::npos)
            partial = &text;
    }
    if (partial)
        return *partial;
    return std::nullopt;
}

Status TourRunner::tapText(const std::string& wanted)
{
    auto texts = m_screen.visibleTexts();
    auto found = findText(texts, wanted, true);
    if (!found) {
        // The second search ignores layers and serves the error alone: it tells a covered text
        // from one that is not there at all.
        if (findText(texts, wanted, false))
            return Error{"\"" + wanted + "\" is behind an open dialog or sheet. " + onScreen()};
        return Error{"no visible text \"" + wanted + "\". " + onScreen()};
    }
    tapAt(found->screenRect.center());
    return Status::success();
}

// Finds the point to press for a scene object, or says why there is none: missing, inactive, or
// with no part on screen. Used by path taps and by scrolls that start on a path.
platform::Result<Vec2> TourRunner::centreOfPath(const std::string& path)
{
    platform::ui::Scene& scene = *m_screen.app().scene;
    // Positions are read right below, so pending layout changes have to be applied first.
    scene.layout();
    platform::ui::SceneObject* object = scene.find(path);
    if (!object)
        return Error{"no object at path " + path};
    if (!object->isActiveInHierarchy())
        return Error{"the object at path " + path + " is not active"};
    platform::ui::Rect shown = object->screenRect();
    // Only the part that can be seen counts. On a screen 400 wide, an object from x 350 to 450 is
    // cut to 350 to 400 and pressed at 375, not on the screen's edge at 400.
    if (object->isClipped())
        shown = shown.intersected(object->clipRect());
    platform::ui::Vec2 size = scene.screenSize();
    shown = shown.intersected({0, 0, size.x, size.y});
    if (shown.empty())
        return Error{"the object at path " + path + " is not on screen"};
    return shown.center();
}

Status TourRunner::tapPath(const std::string& path)
{
    // A path names an object of the scene, whereas tapAt() offers the point to an open layer
    // first. The tap could land on the layer instead, so it is refused.
    if (m_screen.hasOpenLayer())
        return Error{"a dialog or sheet is open over " + path + ". " + onScreen()};
    auto centre = centreOfPath(path);
    if (!centre.ok())
        return centre.error();
    tapAt(*centre);
    return Status::success();
}

void TourRunner::tapAt(Vec2 point)
{
    // An open layer gets the first chance at the point. If it takes the tap, no pointer events are
    // queued, or the scene underneath would be pressed as well.
    if (m_screen.tapLayer(point)) {
        frame();
        return;
    }
    platform::Runtime& runtime = *m_screen.app().runtime;
    runtime.queueInput(InputEvent::pointerDown(point.x, point.y));
    // Press and release go into separate frames, so the app runs once with the pointer held down.
    frame();
    runtime.queueInput(InputEvent::pointerUp(point.x, point.y));
    frame();
}

// Drags from a start point: the centre of an object, the centre of a front-layer text, or the
// middle of the screen when the step names neither. The start is settled before the pointer goes
// down, so a failed lookup leaves no press hanging.
Status TourRunner::scroll(const TourStep& step)
{
    if (m_screen.hasOpenLayer())
        return Error{"cannot scroll while a dialog or sheet is open. " + onScreen()};
    platform::ui::Scene& scene = *m_screen.app().scene;
    Vec2 start = scene.screenSize() * 0.5f;
    if (step.startsOnPath) {
        auto centre = centreOfPath(step.text);
        if (!centre.ok())
            return centre.error();
        start = *centre;
    } else if (!step.text.empty()) {
        // The list of texts is a temporary that is gone after this statement; `found` holds its
        // own copy.
        auto found = findText(m_screen.visibleTexts(), step.text, true);
        if (!found)
            return Error{"no visible text \"" + step.text + "\" to start the scroll on. " + onScreen()};
        start = found->screenRect.center();
    }
    // Seeing further down means pushing the content up, as a finger does.
    float distance = static_cast<float>(step.amount);
    // Positive y points up here. "down 400" therefore drags by (0, 400), and "right 400" drags the
    // finger left by (-400, 0).
    Vec2 move;
    switch (step.direction) {
    case ScrollDirection::Down:
        move = {0, distance};
        break;
    case ScrollDirection::Up:
        move = {0, -distance};
        break;
    case ScrollDirection::Right:
        move = {-distance, 0};
        break;
    case ScrollDirection::Left:
        move = {distance, 0};
        break;
    }
    platform::Runtime& runtime = *m_screen.app().runtime;
    runtime.queueInput(InputEvent::pointerDown(start.x, start.y));
    frame();
    // A distance of 400 makes eight strides of 50. With the press and the release, the scroll
    // takes ten frames.
    Vec2 stride = move / static_cast<float>(scrollMoves);
    Vec2 at = start;
    for (int i = 0; i < scrollMoves; ++i) {
        at += stride;
        // Each drag event carries the new position and the movement since the last one; the two
        // have to agree, so `at` is advanced first.
        runtime.queueInput(InputEvent::pointerDrag(at.x, at.y, stride.x, stride.y));
        frame();
    }
    // Released where the last drag ended, so the release adds no movement of its own.
    runtime.queueInput(InputEvent::pointerUp(at.x, at.y));
    frame();
    return Status::success();
}

Status TourRunner::pressKey(const std::string& name)
{
    auto key = keyNamed(name);
    if (!key)
        return Error{"unknown key " + name};
    platform::Runtime& runtime = *m_screen.app().runtime;
    runtime.queueInput(InputEvent::keyDown(*key));
    // As with a tap, the key is held for one frame before it is let go.
    frame();
    runtime.queueInput(InputEvent::keyUp(*key));
    frame();
    return Status::success();
}

// An open layer may use up the back press. Otherwise the app gets it as a press and release of
// Escape.
void TourRunner::back()
{
    if (m_screen.backOnLayer()) {
        frame();
        return;
    }
    platform::Runtime& runtime = *m_screen.app().runtime;
    runtime.queueInput(InputEvent::keyDown(Key::Escape));
    frame();
    runtime.queueInput(InputEvent::keyUp(Key::Escape));
    frame();
}

// The text is looked for before the deadline is checked, so one already on screen succeeds without
// running a frame, and even a timeout of zero gets one look. Texts behind an open layer count too.
Status TourRunner::waitUntilText(const std::string& wanted, double timeoutSeconds)
{
    // The deadline is on the app's clock, while `pace` holds the frames back to real time.
    const double due = m_screen.app().runtime->clock().time() + timeoutSeconds;
    WallClockPace pace(m_settings.frameTime);
    while (!findText(m_screen.visibleTexts(), wanted, false)) {
        if (m_screen.app().runtime->clock().hasReached(due))
            return Error{"\"" + wanted + "\" did not show within " + secondsText(timeoutSeconds) + " seconds. "
                         + onScreen()};
        frame();
        pace.afterFrame();
    }
    return Status::success();
}

// Looks once and does not wait. Layers are ignored, so a text behind an open dialog counts as
// visible and makes "expect no" fail.
Status TourRunner::expect(const std::string& wanted, bool visible)
{
    bool found = findText(m_screen.visibleTexts(), wanted, false).has_value();
    if (found == visible)
        return Status::success();
    if (visible)
        return Error{"\"" + wanted + "\" is not on screen. " + onScreen()};
    return Error{"\"" + wanted + "\" is on screen. " + onScreen()};
}

// Draws the current state into an offscreen target and saves it. No frame is run, so taking a shot
// does not move the app on.
Status TourRunner::screenshot(const std::string& name)
{
    platform::ui::Vec2 size = m_screen.app().scene->screenSize();
    int width = static_cast<int>(std::lround(size.x));
    int height = static_cast<int>(std::lround(size.y));
    // Target and renderer are kept between shots and made anew when the rounded screen size
    // differs.
    if (!m_target || m_target->width() != width || m_target->height() != height) {
        // The renderer was built on the old target's own renderer, so it has to go before that
        // target is replaced.
        m_renderer.reset();
        auto target = platform::render::SurfaceTarget::create(width, height);
        if (!target.ok())
            return target.error();
        m_target = std::move(*target);
        m_renderer = std::make_unique<platform::render::SceneRenderer>(m_target->renderer());
    }
    // Without a frame in between, changes since the last layout would otherwise be missing from
    // the picture.
    m_screen.app().scene->layout();
    m_screen.draw(*m_renderer);
    if (Status made = platform::createFolders(m_settings.shotsFolder); !made.ok())
        return Error{"cannot make the screenshot folder: " + made.errorText()};
    std::string path = platform::joinPath(m_settings.shotsFolder, name + ".png");
    if (Status saved = m_target->savePng(path); !saved.ok())
        return Error{"cannot write " + path + ": " + saved.errorText()};
    // Noted only once the PNG has been written, so screenshots() lists no failed shot.
    m_screenshots.push_back(path);
    if (m_settings.report)
        m_settings.report("screenshot " + path);
    return Status::success();
}

// Works in two requests: the first reads the outbox listing, from which the newest link of this
// kind is picked, and the second opens that link as a mail reader would. The app itself takes no
// part until the frame at the end.
Status TourRunner::followMail(const std::string& kind)
{
    if (m_settings.accountServiceUrl.empty())
        return Error{"the app has no account service (account_service_url) whose mail outbox could be read"};
    const std::string outbox = MailedLinks::outboxAddress(m_settings.accountServiceUrl);
    auto listing = PlainHttpGet::fetch(outbox);
    if (!listing.ok())
        return Error{"cannot read the mail outbox at " + outbox + ": " + listing.errorText()};
    if (listing->status != 200)
        return Error{"the mail outbox at " + outbox + " answered " + std::to_string(listing->status)
                     + " (it is listed only in the service's development mode)"};
    auto link = MailedLinks::newest(listing->body, kind);
    if (!link.ok())
        return Error{link.errorText() + " at " + outbox};
    // The link itself is never named: its code acts on an account.
    auto followed = PlainHttpGet::fetch(*link);
    if (!followed.ok())
        return Error{"cannot follow the newest \"" + kind + "\" link: " + followed.errorText()};
    // Any 2xx answer counts as followed, while the listing above must answer exactly 200.
    if (followed->status < 200 || followed->status >= 300)
        return Error{"the newest \"" + kind + "\" link answered " + std::to_string(followed->status)};
    if (m_settings.report)
        m_settings.report("followed the newest \"" + kind + "\" link of the mail outbox");
    frame();
    return Status::success();
}

// Sent to the topic every signed-in device subscribes to, as the brand's
// own sender would. The message arrives through the app's next poll; a
// "wait until" after this step gives it time.
Status TourRunner::sendPush(const TourStep& step)
{
    if (m_settings.pushServiceUrl.empty())
        return Error{"the app has no push service (push_service_url) to send through"};
    if (m_settings.pushSenderKey.empty())
        return Error{"sending a push message takes the push sender's key (--push-sender-key-file), and the tour has "
                     "none"};
    std::vector<platform::FormField> fields = {
        {"key", m_settings.pushSenderKey}, {"topic", "BZY_ANDROID"}, {"title", "Brazzly"}, {"body", step.text}};
    // The field is left out altogether when the step names no recipe, rather than sent empty.
    if (!step.recipe.empty())
        fields.push_back({"data.recipe", step.recipe});
    std::string address = m_settings.pushServiceUrl;
    // Trailing slashes go first, so that "/push" and "/push/" both lead to "/push/send".
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    address += "/send";
    auto sent = PlainHttpGet::postForm(address, fields);
    if (!sent.ok())
        return Error{"cannot send the push message to " + address + ": " + sent.errorText()};
    if (sent->status < 200 || sent->status >= 300)
        return Error{"the push service at " + address + " answered " + std::to_string(sent->status)};
    if (m_settings.report)
        m_settings.report("sent a push message to BZY_ANDROID");
    frame();
    return Status::success();
}

// The other methods here advance the runtime through this one, which keeps framesRun() right. A
// direct call to the runtime would go uncounted.
void TourRunner::frame()
{
    m_screen.app().runtime->frame(m_settings.frameTime);
    ++m_frames;
}

// Runs without pacing; a count of zero or less runs nothing.
void TourRunner::frames(int count)
{
    for (int i = 0; i < count; ++i)
        frame();
}

// The pace is made anew for each wait, so time spent in earlier steps is not caught up here.
void TourRunner::pacedFrames(int count)
{
    WallClockPace pace(m_settings.frameTime);
    for (int i = 0; i < count; ++i) {
        frame();
        pace.afterFrame();
    }
}

// Ends many of the error texts, so a failed tour can be understood from its message alone.
std::string TourRunner::onScreen()
{
    auto texts = m_screen.visibleTexts();
    if (texts.empty())
        return "Nothing readable is on screen.";
    std::string out = "On screen:";
    constexpr std::size_t most = 40;
    // At most 40 texts are listed, with a comma after each but the last one listed. For 45 texts
    // the line ends in "and 5 more".
    for (std::size_t i = 0; i < texts.size() && i < most; ++i)
        out += " \"" + oneLine(texts[i].text) + "\"" + (i + 1 < texts.size() && i + 1 < most ? "," : "");
    if (texts.size() > most)
        out += " and " + std::to_string(texts.size() - most) + " more";
    return out;
}

} // namespace brazzly::shell
