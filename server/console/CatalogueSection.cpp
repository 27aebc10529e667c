/*
 * Serves the console's list, get, create, update and delete requests for five kinds of catalogue
 * record, and the reordering of three lists. One handler template does the work, and a traits type
 * for each kind supplies names, checks and storage calls. A save checks the form against the
 * stored records, claims the record's version, writes (a create writes before it claims, to learn
 * its id), notes the change in the audit and then calls the change callback. Reads share a lock
 * that saves hold alone; the handlers themselves take no lock and rely on being wrapped.
 */
#include "server/console/CatalogueSection.h"

#include "platform/text/UnicodeCase.h"
#include "server/FormFields.h"
#include "server/console/CatalogueFieldRules.h"
#include "server/console/CatalogueRecordJson.h"
#include "server/console/ConsoleAnswers.h"
#include "server/console/RecordIdJson.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace server::console {

namespace {

using FieldErrors = ConsoleAnswers::FieldErrors;
using Sections = CatalogueSections;

// Gives the version the editor's page had read, or nothing unless it is a JSON integer of 0 or
// more. A text such as "4" is not converted.
std::optional<std::int64_t> versionIn(const nlohmann::json& body)
{
    if (!body.is_object() || !body.contains("version") || !body["version"].is_number_integer() ||
        body["version"].get<std::int64_t>() < 0)
        return std::nullopt;
    return body["version"].get<std::int64_t>();
}

// The same for a delete, which carries its version in the query string instead of a body.
std::optional<std::int64_t> versionInQuery(const std::string& query)
{
    auto fields = FormFields::parse(query);
    if (!fields)
        return std::nullopt;
    auto number = FormFields::toInteger(fields->text("version"));
    if (!number || *number < 0)
        return std::nullopt;
    return *number;
}

// Accepts 1 to 2,000,000,000, which fits an int, so the cast cannot overflow.
std::optional<int> numberOf(const std::string& text)
{
    auto number = FormFields::toInteger(text);
    if (!number || *number <= 0 || *number > 2'000'000'000)
        return std::nullopt;
    return static_cast<int>(*number);
}

// Names that differ only in case are the same name, in other alphabets too, so "Soups" clashes
// with "soups".
bool sameName(const std::string& a, const std::string& b)
{
    return platform::UnicodeCase::lower(a) == platform::UnicodeCase::lower(b);
}

// Ids are compared as text: record 7 has the id "7", so a request for "07" finds nothing. The
// pointer leads into the given vector and is good only while that vector lives unchanged.
template <class Record>
const Record* findIn(const std::vector<Record>& all, const std::string& id, std::string (*idOf)(const Record&))
{
    auto found = std::find_if(all.begin(), all.end(), [&](const Record& record) { return idOf(record) == id; });
    return found == all.end() ? nullptr : &*found;
}

// What differs from kind to kind; the handlers below are the same for all.
template <class Record>
struct Kind;

// The kinds whose records the back-end numbers: the id is that number.
template <class Record>
struct NumberedKind {
    static std::string idOf(const Record& r) { return std::to_string(r.id); }
    // Text that is no usable number gives id 0. The update handler looks the record up by the same
    // text first, so it does not get here with an id that matches nothing.
    static void setId(Record& r, const std::string& id) { r.id = numberOf(id).value_or(0); }
    // Gives the new number as text, because the handlers, versions and audit name every record by
    // a text id.
    static platform::Result<std::string> add(Sections& s, const Record& r)
    {
        auto id = s.add(r);
        if (!id)
            return id.error();
        return std::to_string(*id);
    }
    static platform::Result<bool> update(Sections& s, const Record& r) { return s.update(r); }
};

// The handlers use each specialisation through the same set of static members, so a new kind must
// supply them all. It also needs its overloads of CatalogueFieldRules::read and
// CatalogueRecordJson::of and a line in mount().
template <>
struct Kind<RecipeCategoryRecord> : NumberedKind<RecipeCategoryRecord> {
    using Record = RecipeCategoryRecord;
    static constexpr const char* name = "categories";
    static constexpr const char* what = "category";
    static platform::Result<std::vector<Record>> all(Sections& s) { return s.recipeCategories(); }
    static void check(Sections&, const std::vector<Record>& all, const Record& r, FieldErrors& errors)
    {
        // The record's own id is skipped, so an update that keeps its name does not clash with
        // itself. emplace leaves an earlier message for the field in place, so a name that already
        // failed the form's rules keeps that reason.
        for (const Record& other : all)
            if (other.id != r.id && sameName(other.category, r.category))
                errors.emplace("category", "Another category has this name.");
    }
    // The reason why a record may not be deleted, or nothing when it may. It relies on the count
    // that was read along with the record.
    static std::optional<std::string> inUse(const Record& r)
    {
        if (r.recipes == 0)
            return std::nullopt;
        return "It still holds " + std::to_string(r.recipes) + " recipes: take them out of it first.";
    }
    static platform::Result<bool> remove(Sections& s, const Record& r) { return s.removeRecipeCategory(r.id); }
};

template <>
struct Kind<ShoppingCategoryRecord> : NumberedKind<ShoppingCategoryRecord> {
    using Record = ShoppingCategoryRecord;
    static constexpr const char* name = "shopping-categories";
    static constexpr const char* what = "shopping section";
    static platform::Result<std::vector<Record>> all(Sections& s) { return s.shoppingCategories(); }
    static void check(Sections&, const std::vector<Record>& all, const Record& r, FieldErrors& errors)
    {
        for (const Record& other : all)
            if (other.id != r.id && sameName(other.category, r.category))
                errors.emplace("category", "Another section has this name.");
    }
    // Deletion is held back while ingredients point here through their category_id.
    static std::optional<std::string> inUse(const Record& r)
    {
        if (r.ingredients == 0)
            return std::nullopt;
        return std::to_string(r.ingredients) + " ingredients are in this section: move them to another first.";
    }
    static platform::Result<bool> remove(Sections& s, const Record& r) { return s.removeShoppingCategory(r.id); }
};

template <>
struct Kind<IngredientRecord> : NumberedKind<IngredientRecord> {
    using Record = IngredientRecord;
    static constexpr const char* name = "ingredients";
    static constexpr const char* what = "ingredient";
    static platform::Result<std::vector<Record>> all(Sections& s) { return s.ingredients(); }
    static void check(Sections& s, const std::vector<Record>& all, const Record& r, FieldErrors& errors)
    {
        for (const Record& other : all)
            if (other.id != r.id && sameName(other.name, r.name))
                errors.emplace("name", "Another ingredient has this name.");
        // A section number that failed the form's rules has its message already, so the stored
        // sections need not be read.
        if (errors.count("category_id"))
            return;
        auto sections = s.shoppingCategories();
        // The form's rules know only that the number is in range; here it must also be the id of a
        // stored section.
        if (sections && std::none_of(sections->begin(), sections->end(),
                                     [&](const ShoppingCategoryRecord& c) { return c.id == r.category_id; }))
            errors.emplace("category_id", "Choose the shopping section.");
    }
    static std::optional<std::string> inUse(const Record& r)
    {
        if (r.recipes == 0)
            return std::nullopt;
        return std::to_string(r.recipes) + " recipes use it: take it out of their ingredient lines first.";
    }
    static platform::Result<bool> remove(Sections& s, const Record& r) { return s.removeIngredient(r.id); }
};

template <>
struct Kind<CookingTimeRecord> : NumberedKind<CookingTimeRecord> {
    using Record = CookingTimeRecord;
    static constexpr const char* name = "cooking-times";
    static constexpr const char* what = "cooking time";
    static platform::Result<std::vector<Record>> all(Sections& s) { return s.cookingTimes(); }
    static void check(Sections&, const std::vector<Record>& all, const Record& r, FieldErrors& errors)
    {
        for (const Record& other : all)
            if (other.id != r.id && sameName(other.title, r.title))
                errors.emplace("title", "Another cooking time has this title.");
    }
    // Nothing is counted against a cooking time, so one can be deleted at any moment.
    static std::optional<std::string> inUse(const Record&) { return std::nullopt; }
    static platform::Result<bool> remove(Sections& s, const Record& r) { return s.removeCookingTime(r.id); }
};

// The pages the app itself asks for: deleting one would leave its screen
// with nothing to show.
bool isAppsPage(const std::string& page)
{
    return page == "aboutus" || page == "contactus" || page == "TC";
}

// Pages are known by name instead of number, so this kind does not build on NumberedKind and turns
// ids into page names directly.
template <>
struct Kind<ContentPageRecord> {
    using Record = ContentPageRecord;
    static constexpr const char* name = "content";
    static constexpr const char* what = "page";
    static platform::Result<std::vector<Record>> all(Sections& s) { return s.contentPages(); }
    static std::string idOf(const Record& r) { return r.page; }
    static void setId(Record& r, const std::string& id) { r.page = id; }
    static void check(Sections&, const std::vector<Record>& all, const Record& r, FieldErrors& errors)
    {
        // The form's rules let a missing page name through, because an update takes it from the
        // request's id. On a create nobody has set it, and this is where that is noticed. A name
        // already in use is found by the create handler's own id lookup.
        if (r.page.empty() && !errors.count("page"))
            errors.emplace("page", "Fill this in.");
        (void)all;
    }
    static std::optional<std::string> inUse(const Record& r)
    {
        if (!isAppsPage(r.page))
            return std::nullopt;
        return "The app shows this page: change its rows instead.";
    }
    static platform::Result<std::string> add(Sections& s, const Record& r)
    {
        // Adding and updating both go through replace, which does not say whether the page was
        // there before. The create handler must therefore refuse an existing name before it calls
        // this.
        if (auto replaced = s.replace(r); !replaced)
            return replaced.error();
        return r.page;
    }
    static platform::Result<bool> update(Sections& s, const Record& r)
    {
        if (auto replaced = s.replace(r); !replaced)
            return replaced.error();
        return true;
    }
    static platform::Result<bool> remove(Sections& s, const Record& r) { return s.removeContentPage(r.page); }
};

// The three lists an editor puts in order.
struct OrderedList {
    // The id a request uses for the list, the same text as the matching kind's name.
    const char* name;
    std::function<platform::Result<std::vector<int>>(Sections&)> ids;
    std::function<platform::Status(Sections&, const std::vector<int>&)> write;
};

// Reduces records to their ids in the order they were read, passing an error on. Each list below
// is read through it.
template <class Records>
platform::Result<std::vector<int>> idsOf(const platform::Result<Records>& records)
{
    if (!records)
        return records.error();
    std::vector<int> ids;
    for (const auto& record : *records)
        ids.push_back(record.id);
    return ids;
}

// Built once, on first use, and never changed, so the pointers orderedList gives out stay good. A
// list added here can be read and reordered without any other change in this code.
const std::vector<OrderedList>& orderedLists()
{
    static const std::vector<OrderedList> lists = {
        {"categories", [](Sections& s) { return idsOf(s.recipeCategories()); },
         [](Sections& s, const std::vector<int>& ids) { return s.orderRecipeCategories(ids); }},
        {"shopping-categories", [](Sections& s) { return idsOf(s.shoppingCategories()); },
         [](Sections& s, const std::vector<int>& ids) { return s.orderShoppingCategories(ids); }},
        {"cooking-times", [](Sections& s) { return idsOf(s.cookingTimes()); },
         [](Sections& s, const std::vector<int>& ids) { return s.orderCookingTimes(ids); }},
    };
    return lists;
}

const OrderedList* orderedList(const std::string& name)
{
    for (const OrderedList& list : orderedLists())
        if (name == list.name)
            return &list;
    return nullptr;
}

// List orders have versions under this kind with the list's name as id, apart from the versions of
// the records. Reordering the categories therefore does not make an open form for one category out
// of date.
constexpr const char* orderKind = "order";

// The handlers of one kind, over the kind's traits.
template <class Record>
class KindHandlers {
public:
    using K = Kind<Record>;

    // Keeps references to the console and the edits, which must outlive the handlers, and its own
    // copy of the callback.
    KindHandlers(ConsoleService& console, CatalogueEdits& edits, CatalogueSection::CatalogueChanged changed)
        : m_console(console), m_edits(edits), m_changed(std::move(changed))
    {
    }

    // Each record gets its own version, looked up one by one. A single failed lookup fails the
    // whole answer, so a page never gets a record it could not save.
    http::HttpAnswer list(const ConsoleCall&)
    {
        auto records = read();
        if (!records)
            return ConsoleAnswers::storeFailure(records.error());
        nlohmann::json list = nlohmann::json::array();
        for (const Record& record : *records) {
            auto json = jsonOf(record);
            if (!json)
                return ConsoleAnswers::storeFailure(json.error());
            list.push_back(std::move(*json));
        }
        return ConsoleAnswers::json(list);
    }

    http::HttpAnswer get(const ConsoleCall& call)
    {
        auto records = read();
        if (!records)
            return ConsoleAnswers::storeFailure(records.error());
        // All records of the kind are read and searched, since the traits offer no lookup of a
        // single one.
        const Record* found = findIn<Record>(*records, call.id, &K::idOf);
        if (!found)
            return ConsoleAnswers::refused(404, std::string("no such ") + K::what);
        auto json = jsonOf(*found);
        if (!json)
            return ConsoleAnswers::storeFailure(json.error());
        return ConsoleAnswers::json(*json);
    }

    // Unlike update, this writes first and claims the version afterwards, because a numbered
    // record has no id until it is stored.
    http::HttpAnswer create(const ConsoleCall& call)
    {
        Record record;
        FieldErrors errors = CatalogueFieldRules::read(call.body, record);
        std::string id;
        bool exists = false;
        // Reading, checking and adding share one inSections call. Wrong input is no storage
        // failure, so the callback ends in success without adding, and errors and exists carry the
        // outcome outside.
        auto written = m_edits.inSections([&](Sections& sections) -> platform::Status {
            auto all = K::all(sections);
            if (!all)
                return all.error();
            K::check(sections, *all, record, errors);
            // Matters for pages, whose id comes from the form; the rules never read an id for the
            // numbered kinds, and an id of "0" counts as none.
            exists = !K::idOf(record).empty() && K::idOf(record) != "0" && findIn<Record>(*all, K::idOf(record), &K::idOf);
            if (!errors.empty() || exists)
                return platform::Status::success();
            auto made = K::add(sections, record);
            if (!made)
                return made.error();
            id = *made;
            return platform::Status::success();
        });
        if (!written)
            return ConsoleAnswers::storeFailure(written.error());
        // Tested before the field errors, so a page name in use is the only message shown even if
        // rows are wrong too.
        if (exists)
            return ConsoleAnswers::invalid({{"page", "There is a page of this name already."}});
        if (!errors.empty())
            return ConsoleAnswers::invalid(errors);
        // An id can come back after a delete: its version runs on.
        auto version = m_console.versions().of(K::name, id);
        if (!version)
            return ConsoleAnswers::storeFailure(version.error());
        // The expected version is the one just read, since the editor has not seen this record
        // before. There is no earlier state to show, so the callback gives null.
        if (auto refused = m_console.versions().claim(K::name, id, version->version, call.editor.email, call.now,
                                                      [] { return nlohmann::json(); }, call.body))
            return std::move(*refused);
        // Read again after the claim, so the answer and the audit hold what was really stored,
        // with the version the next save must send.
        auto after = current(id);
        if (!after)
            return ConsoleAnswers::storeFailure(after.error());
        return changed(call, "create", id, nullptr, *after, 201);
    }

    // The order matters: the record must exist, the form must pass, the version is claimed, and
    // only then is anything written. A form with errors therefore uses up no version and can be
    // corrected and sent again.
    http::HttpAnswer update(const ConsoleCall& call)
    {
        auto before = current(call.id);
        if (!before)
            return ConsoleAnswers::storeFailure(before.error());
        if (before->is_null())
            return ConsoleAnswers::refused(404, std::string("no such ") + K::what + " (deleted?)");
        auto expected = versionIn(call.body);
        if (!expected)
            return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
        Record record;
        FieldErrors errors = CatalogueFieldRules::read(call.body, record);
        // The id comes from the request, replacing any page name in the form, so an update cannot
        // rename a page. It must be set before the check, or the record would clash with its own
        // stored name.
        K::setId(record, call.id);
        auto checked = m_edits.inSections([&](Sections& sections) -> platform::Status {
            auto all = K::all(sections);
            if (!all)
                return all.error();
            K::check(sections, *all, record, errors);
            return platform::Status::success();
        });
        if (!checked)
            return ConsoleAnswers::storeFailure(checked.error());
        if (!errors.empty())
            return ConsoleAnswers::invalid(errors);
        // Read before the claim, because a failed write needs it to undo that claim.
        auto held = m_console.versions().of(K::name, call.id);
        if (!held)
            return ConsoleAnswers::storeFailure(held.error());
        // A refusal is already a complete answer. The callback supplies the record as it was read
        // at the start of this request.
        if (auto refused = m_console.versions().claim(K::name, call.id, *expected, call.editor.email, call.now,
                                                      [&] { return *before; }, call.body))
            return std::move(*refused);
        bool found = false;
        auto written = m_edits.inSections([&](Sections& sections) -> platform::Status {
            auto updated = K::update(sections, record);
            if (!updated)
                return updated.error();
            found = *updated;
            return platform::Status::success();
        });
        if (!written) {
            // Nothing was stored, so the claim is handed back with what was held before it.
            m_console.versions().giveBack(K::name, call.id, *expected, *held);
            return ConsoleAnswers::storeFailure(written.error());
        }
        if (!found)
            return ConsoleAnswers::refused(404, std::string("no such ") + K::what + " (deleted?)");
        // Reads the new values together with the new version; the audit gets this next to the
        // state from before.
        auto after = current(call.id);
        if (!after)
            return ConsoleAnswers::storeFailure(after.error());
        return changed(call, "update", call.id, *before, *after, 200);
    }

    // Checks in the same order as update, but takes the version from the query and has no form to
    // read.
    http::HttpAnswer remove(const ConsoleCall& call)
    {
        auto records = read();
        if (!records)
            return ConsoleAnswers::storeFailure(records.error());
        const Record* found = findIn<Record>(*records, call.id, &K::idOf);
        if (!found)
            return ConsoleAnswers::refused(404, std::string("no such ") + K::what + " (deleted already?)");
        // Asked before the claim, so a refusal because of use leaves the version alone. The
        // message goes under "record" because it belongs to no single field.
        if (auto used = K::inUse(*found))
            return ConsoleAnswers::invalid({{"record", *used}});
        auto expected = versionInQuery(call.request.query);
        if (!expected)
            return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
        // Taken while the record still exists: it is the state shown when the claim is refused and
        // the last one the audit keeps.
        auto before = jsonOf(*found);
        if (!before)
            return ConsoleAnswers::storeFailure(before.error());
        auto held = m_console.versions().of(K::name, call.id);
        if (!held)
            return ConsoleAnswers::storeFailure(held.error());
        if (auto refused = m_console.versions().claim(K::name, call.id, *expected, call.editor.email, call.now,
                                                      [&] { return *before; }, nullptr))
            return std::move(*refused);
        const Record gone = *found;
        bool removed = false;
        auto written = m_edits.inSections([&](Sections& sections) -> platform::Status {
            auto done = K::remove(sections, gone);
            if (!done)
                return done.error();
            removed = *done;
            return platform::Status::success();
        });
        if (!written) {
            m_console.versions().giveBack(K::name, call.id, *expected, *held);
            return ConsoleAnswers::storeFailure(written.error());
        }
        // There is no state afterwards, so null goes to the audit and the answer is given
        // separately. deleted is false when the back-end found nothing to remove.
        return changed(call, "delete", call.id, *before, nullptr, 200, {{"deleted", removed}});
    }

private:
    // Moves the records out of the callback, so they can be used after inSections has returned. It
    // takes no lock, which lets a save call it while holding the lock alone.
    platform::Result<std::vector<Record>> read()
    {
        std::vector<Record> records;
        auto done = m_edits.inSections([&](Sections& sections) -> platform::Status {
            auto all = K::all(sections);
            if (!all)
                return all.error();
            records = std::move(*all);
            return platform::Status::success();
        });
        if (!done)
            return done.error();
        return records;
    }

    // Adds the version to the record's own fields. The page sends that number back with its save,
    // and a mismatch shows that someone else saved in between.
    platform::Result<nlohmann::json> jsonOf(const Record& record)
    {
        auto version = m_console.versions().of(K::name, K::idOf(record));
        if (!version)
            return version.error();
        nlohmann::json json = CatalogueRecordJson::of(record);
        json["version"] = version->version;
        return json;
    }

    // The record as stored now, with its version; null when there is none.
    platform::Result<nlohmann::json> current(const std::string& id)
    {
        auto records = read();
        if (!records)
            return records.error();
        const Record* found = findIn<Record>(*records, id, &K::idOf);
        if (!found)
            return nlohmann::json();
        return jsonOf(*found);
    }

    // The common end of create, update and delete. It is called only after the write, since it
    // records the change as done.
    http::HttpAnswer changed(const ConsoleCall& call, const std::string& action, const std::string& id,
                             const nlohmann::json& before, const nlohmann::json& after, int status,
                             nlohmann::json answer = nullptr)
    {
        if (auto noted = m_console.audit().record(call.editor.email, call.now, action, K::name, id, before, after);
            !noted)
            return ConsoleAnswers::storeFailure(noted.error());
        // The callback is optional and runs last, when the new state is stored and noted.
        if (m_changed)
            m_changed();
        // A null answer means that the stored state is itself the answer, as for create and
        // update. Delete passes its own, because its state afterwards is null.
        return ConsoleAnswers::json(answer.is_null() ? after : answer, status);
    }

    ConsoleService& m_console;
    CatalogueEdits& m_edits;
    CatalogueSection::CatalogueChanged m_changed;
};

} // namespace

// Only stores what it is given; nothing can be requested before mount() has been called.
CatalogueSection::CatalogueSection(ConsoleService& console, CatalogueEdits& edits, CatalogueChanged changed)
    : m_console(console), m_edits(edits), m_changed(std::move(changed))
{
}

// A read waits while a save claims its version and writes, so it never
// gives the new version with the old values.
ConsoleKind::Handler CatalogueSection::reading(ConsoleKind::Handler handler)
{
    return [this, handler = std::move(handler)](const ConsoleCall& call) {
        std::shared_lock lock(m_saving);
        return handler(call);
    };
}

// Lets one save run at a time, with no read beside it, across all kinds and the list orders.
// Checks against other records, such as a name used twice, thus hold until the write within this
// process. The lock is not recursive, so a wrapped handler must not call another wrapped one.
ConsoleKind::Handler CatalogueSection::saving(ConsoleKind::Handler handler)
{
    return [this, handler = std::move(handler)](const ConsoleCall& call) {
        std::unique_lock lock(m_saving);
        return handler(call);
    };
}

template <class Record>
void CatalogueSection::mountKind()
{
    // The five closures share one handler object, which lives as long as the console keeps any of
    // them. They also hold this section by pointer through reading and saving, so it must not be
    // destroyed or moved while mounted.
    auto handlers = std::make_shared<KindHandlers<Record>>(m_console, m_edits, m_changed);
    ConsoleKind kind;
    kind.list = reading([handlers](const ConsoleCall& call) { return handlers->list(call); });
    kind.get = reading([handlers](const ConsoleCall& call) { return handlers->get(call); });
    kind.create = saving([handlers](const ConsoleCall& call) { return handlers->create(call); });
    kind.update = saving([handlers](const ConsoleCall& call) { return handlers->update(call); });
    kind.remove = saving([handlers](const ConsoleCall& call) { return handlers->remove(call); });
    m_console.add(Kind<Record>::name, std::move(kind));
}

void CatalogueSection::mount()
{
    mountKind<RecipeCategoryRecord>();
    mountKind<ShoppingCategoryRecord>();
    mountKind<IngredientRecord>();
    mountKind<CookingTimeRecord>();
    mountKind<ContentPageRecord>();
    // An order can only be read and replaced: the three lists are fixed, so the other handlers are
    // left unset.
    ConsoleKind order;
    order.get = reading([this](const ConsoleCall& call) { return this->order(call); });
    order.update = saving([this](const ConsoleCall& call) { return reorder(call); });
    m_console.add(orderKind, std::move(order));
}

// Answers the ids of one list in their stored order with the version of that order, which reorder
// expects back.
http::HttpAnswer CatalogueSection::order(const ConsoleCall& call)
{
    const OrderedList* list = orderedList(call.id);
    if (!list)
        return ConsoleAnswers::refused(404, "no such list");
    std::vector<int> ids;
    auto read = m_edits.inSections([&](Sections& sections) -> platform::Status {
        auto current = list->ids(sections);
        if (!current)
            return current.error();
        ids = std::move(*current);
        return platform::Status::success();
    });
    if (!read)
        return ConsoleAnswers::storeFailure(read.error());
    auto version = m_console.versions().of(orderKind, call.id);
    if (!version)
        return ConsoleAnswers::storeFailure(version.error());
    return ConsoleAnswers::json({{"list", call.id}, {"ids", ids}, {"version", version->version}});
}

// Replaces the whole order of a list. The editor sends every id in the new order, and the set of
// ids must be the one stored now.
http::HttpAnswer CatalogueSection::reorder(const ConsoleCall& call)
{
    const OrderedList* list = orderedList(call.id);
    if (!list)
        return ConsoleAnswers::refused(404, "no such list");
    auto expected = versionIn(call.body);
    if (!expected)
        return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
    // Entries that give no record id are dropped here, and a missing list leaves this empty. Both
    // then show up as a difference from the stored ids below.
    std::vector<int> wanted;
    if (call.body.contains("ids") && call.body["ids"].is_array())
        for (const nlohmann::json& id : call.body["ids"])
            if (auto recordId = recordIdIn(id))
                wanted.push_back(*recordId);
    std::vector<int> current;
    auto read = m_edits.inSections([&](Sections& sections) -> platform::Status {
        auto ids = list->ids(sections);
        if (!ids)
            return ids.error();
        current = std::move(*ids);
        return platform::Status::success();
    });
    if (!read)
        return ConsoleAnswers::storeFailure(read.error());
    // Multisets ignore order but count repeats. With 3, 5, 8 stored, 8, 3, 5 passes, while 3, 5
    // and 3, 3, 5, 8 are refused; plain sets would let the second of those through.
    if (std::multiset<int>(wanted.begin(), wanted.end()) != std::multiset<int>(current.begin(), current.end()))
        return ConsoleAnswers::invalid({{"ids", "the same entries as the list holds now, in a new order (reload: the list changed)"}});
    const nlohmann::json before = {{"ids", current}};
    const nlohmann::json after = {{"ids", wanted}};
    // As in an update, the held version is read before the claim so that a failed write can hand
    // it back.
    auto held = m_console.versions().of(orderKind, call.id);
    if (!held)
        return ConsoleAnswers::storeFailure(held.error());
    if (auto refused = m_console.versions().claim(orderKind, call.id, *expected, call.editor.email, call.now,
                                                  [&] { return before; }, call.body))
        return std::move(*refused);
    auto written = m_edits.inSections([&](Sections& sections) { return list->write(sections, wanted); });
    if (!written) {
        m_console.versions().giveBack(orderKind, call.id, *expected, *held);
        return ConsoleAnswers::storeFailure(written.error());
    }
    if (auto noted = m_console.audit().record(call.editor.email, call.now, "reorder", orderKind, call.id, before, after);
        !noted)
        return ConsoleAnswers::storeFailure(noted.error());
    if (m_changed)
        m_changed();
    // A successful claim moves the version on by one, so the answer works it out without another
    // read: an order saved against version 4 comes back as 5.
    return ConsoleAnswers::json({{"list", call.id}, {"ids", wanted}, {"version", *expected + 1}});
}

} // namespace server::console
