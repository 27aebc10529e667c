/*
 * Keeps the preferences in a map in memory and ties that map to one file on disk. open() is the
 * way in: it builds the store and calls load(), which tidies up, tightens and reads the file, then
 * fills m_values or leaves it empty after a log line. From then on getters, setters and deletes
 * touch the map alone, so a change reaches the disk when save() is called and is lost otherwise.
 */
#include "platform/prefs/PreferencesStore.h"

#include "platform/files/Files.h"
#include "platform/prefs/PreferencesFile.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform {


PreferencesStore::PreferencesStore(std::string filePath, LogFunction log)
    : m_filePath(std::move(filePath)), m_log(std::move(log))
{
}

// The constructor is private and reads nothing, so a store handed out from here has been through
// load() first.
PreferencesStore PreferencesStore::open(std::string filePath, LogFunction log)
{
    PreferencesStore store(std::move(filePath), std::move(log));
    store.load();
    return store;
}

void PreferencesStore::load()
{
    // A save cut short (the app killed mid-write) leaves its temporary file.
    removeStrayTemporaries(m_filePath);
    // A folder standing at the path does not count as a first start: the code goes on to the read,
    // so that a failure there is logged.
    if (!fileExists(m_filePath) && !folderExists(m_filePath))
        return; // first start: nothing saved yet
    // The values are the user's own (an address among them): a file an
    // earlier version left readable to others is tightened.
    if (auto tightened = restrictFileToOwner(m_filePath); !tightened)
        log("PreferencesStore: " + tightened.errorText());
    auto text = readFileText(m_filePath);
    // Unlike damaged text, a file that could not be read stays under its own name.
    if (!text) {
        log("PreferencesStore: cannot read " + m_filePath + " (" + text.errorText() +
            "); starting with no preferences");
        return;
    }
    auto values = PreferencesFile::parse(*text);
    if (!values) {
        setAside(values.errorText());
        return;
    }
    // Assigned once the parse has succeeded, so a damaged file does not leave some of its values
    // behind.
    m_values = std::move(*values);
}

void PreferencesStore::setAside(const std::string& reason)
{
    std::string damaged = damagedFilePath();
    if (std::rename(m_filePath.c_str(), damaged.c_str()) != 0) {
        // errno is turned into text first, before the string building and logging below can change
        // it.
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
    // get_if gives null when the key holds another type, and nothing is converted: a float 2.0
    // read through getInt gives the fallback.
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
    // The folder is made here and not in open(), so opening a store creates none. If making it
    // fails, that status is returned and nothing is written.
    if (!folderExists(folder)) {
        if (auto status = createFolders(folder); !status)
            return status;
    }
    return writeFileAtomically(m_filePath, PreferencesFile::format(m_values), Access::OwnerOnly);
}

} // namespace platform
