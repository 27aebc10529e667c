#include "platform/prefs/PreferencesStore.h"

#include "platform/files/Files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

namespace platform {

namespace {

using Json = nlohmann::json;

constexpr const char* formatKey = "brazzly-preferences";
constexpr int formatVersion = 1;

// The same types as PreferencesStore's private Value and value map.
using StoredValue = std::variant<int, float, std::string>;
using StoredValues = std::map<std::string, StoredValue>;

Json floatToJson(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return static_cast<double>(value);
}

Result<float> floatFromJson(const Json& json)
{
    if (json.is_number())
        return static_cast<float>(json.get<double>());
    if (json == "nan")
        return std::numeric_limits<float>::quiet_NaN();
    if (json == "inf")
        return std::numeric_limits<float>::infinity();
    if (json == "-inf")
        return -std::numeric_limits<float>::infinity();
    return makeError("not a float");
}

Result<int> intFromJson(const Json& json)
{
    if (json.is_number_unsigned()) {
        auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return makeError("int out of range");
        return static_cast<int>(value);
    }
    if (json.is_number_integer()) {
        auto value = json.get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return makeError("int out of range");
        return static_cast<int>(value);
    }
    return makeError("not an int");
}

// One entry is an object with exactly one member: "int", "float" or "text".
Result<StoredValue> valueFromJson(const Json& entry)
{
    if (!entry.is_object() || entry.size() != 1)
        return makeError("an entry is not a one-member object");
    auto member = entry.begin();
    const std::string& type = member.key();
    const Json& json = member.value();
    if (type == "int") {
        auto value = intFromJson(json);
        if (!value)
            return value.error();
        return StoredValue(*value);
    }
    if (type == "float") {
        auto value = floatFromJson(json);
        if (!value)
            return value.error();
        return StoredValue(*value);
    }
    if (type == "text" && json.is_string())
        return StoredValue(json.get<std::string>());
    return makeError("an entry has the unknown type or wrong value \"" + type + "\"");
}

Result<StoredValues> parsePreferences(const std::string& text)
{
    Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return makeError("not valid JSON");
    if (!document.is_object())
        return makeError("not a JSON object");
    auto version = document.find(formatKey);
    if (version == document.end() || *version != formatVersion)
        return makeError("missing or unknown format version");
    auto entries = document.find("values");
    if (entries == document.end() || !entries->is_object())
        return makeError("no \"values\" object");
    StoredValues values;
    for (const auto& [key, entry] : entries->items()) {
        auto value = valueFromJson(entry);
        if (!value)
            return makeError(value.errorText() + " (key \"" + key + "\")");
        values.emplace(key, std::move(*value));
    }
    return values;
}

std::string formatPreferences(const StoredValues& values)
{
    Json entries = Json::object();
    for (const auto& [key, value] : values) {
        if (auto* number = std::get_if<int>(&value))
            entries[key] = {{"int", *number}};
        else if (auto* real = std::get_if<float>(&value))
            entries[key] = {{"float", floatToJson(*real)}};
        else
            entries[key] = {{"text", std::get<std::string>(value)}};
    }
    Json document = {{formatKey, formatVersion}, {"values", std::move(entries)}};
    return document.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace

PreferencesStore::PreferencesStore(std::string filePath, LogFunction log)
    : m_filePath(std::move(filePath)), m_log(std::move(log))
{
}

PreferencesStore PreferencesStore::open(std::string filePath, LogFunction log)
{
    PreferencesStore store(std::move(filePath), std::move(log));
    store.load();
    return store;
}

void PreferencesStore::load()
{
    if (!fileExists(m_filePath) && !folderExists(m_filePath))
        return; // first start: nothing saved yet
    // The values are the user's own (an address among them): a file an
    // earlier version left readable to others is tightened.
    if (auto tightened = restrictFileToOwner(m_filePath); !tightened)
        log("PreferencesStore: " + tightened.errorText());
    auto text = readFileText(m_filePath);
    if (!text) {
        log("PreferencesStore: cannot read " + m_filePath + " (" + text.errorText() +
            "); starting with no preferences");
        return;
    }
    auto values = parsePreferences(*text);
    if (!values) {
        setAside(values.errorText());
        return;
    }
    m_values = std::move(*values);
}

void PreferencesStore::setAside(const std::string& reason)
{
    std::string damaged = damagedFilePath();
    if (std::rename(m_filePath.c_str(), damaged.c_str()) != 0) {
        std::string why = std::error_code(errno, std::generic_category()).message();
        log("PreferencesStore: " + m_filePath + " is damaged (" + reason + ") and could not be set aside (" +
            why + "); starting with no preferences");
        return;
    }
    log("PreferencesStore: " + m_filePath + " is damaged (" + reason + "); set aside as " + damaged +
        ", starting with no preferences");
}

// Without a log function the line still goes somewhere a developer sees it.
void PreferencesStore::log(const std::string& line) const
{
    if (m_log)
        m_log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

int PreferencesStore::getInt(const std::string& key, int fallback) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return fallback;
    auto* value = std::get_if<int>(&found->second);
    return value ? *value : fallback;
}

float PreferencesStore::getFloat(const std::string& key, float fallback) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return fallback;
    auto* value = std::get_if<float>(&found->second);
    return value ? *value : fallback;
}

std::string PreferencesStore::getString(const std::string& key, const std::string& fallback) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return fallback;
    auto* value = std::get_if<std::string>(&found->second);
    return value ? *value : fallback;
}

void PreferencesStore::setInt(const std::string& key, int value)
{
    m_values.insert_or_assign(key, Value(value));
}

void PreferencesStore::setFloat(const std::string& key, float value)
{
    m_values.insert_or_assign(key, Value(value));
}

void PreferencesStore::setString(const std::string& key, const std::string& value)
{
    m_values.insert_or_assign(key, Value(value));
}

bool PreferencesStore::hasKey(const std::string& key) const
{
    return m_values.contains(key);
}

void PreferencesStore::deleteKey(const std::string& key)
{
    m_values.erase(key);
}

void PreferencesStore::deleteAll()
{
    m_values.clear();
}

Status PreferencesStore::save()
{
    std::string folder = parentFolder(m_filePath);
    if (!folderExists(folder)) {
        if (auto status = createFolders(folder); !status)
            return status;
    }
    return writeFileAtomically(m_filePath, formatPreferences(m_values), Access::OwnerOnly);
}

} // namespace platform
