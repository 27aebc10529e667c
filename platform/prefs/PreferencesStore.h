#pragma once
// The key-value preferences store: int, float and text values by key, kept
// in memory and written to one JSON file by save().
//
// The file's format is PreferencesFile's.
//
// A file that cannot be read as this format (cut short, garbage, wrong
// types) is renamed to "<file>.damaged", replacing an older one, the store
// starts empty and a log line says so. Nothing here throws or aborts.
//
// Used from the main thread only; it takes no locks.

#include "platform/base/Result.h"
#include "platform/prefs/PreferencesFile.h"

#include <functional>
#include <string>

namespace platform {

class PreferencesStore {
public:
    using LogFunction = std::function<void(const std::string& line)>;

    // Reads filePath when it exists; a missing file is a fresh, empty store.
    // The log function receives the line about a damaged or unreadable file
    // (the app passes platform::debugLog); without one it goes to stderr.
    static PreferencesStore open(std::string filePath, LogFunction log = {});

    // A getter returns the fallback when the key is absent or holds a value
    // of another type: getInt on a text key gives the fallback.
    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    std::string getString(const std::string& key, const std::string& fallback = {}) const;

    // A setter replaces whatever the key held, whatever its type.
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void deleteKey(const std::string& key);
    void deleteAll();

    // Writes every value atomically (temporary file, fsync, rename), making
    // the file's folder when it is missing. Text that is not valid UTF-8 is
    // written with U+FFFD in place of the bad bytes rather than failing.
    Status save();

    const std::string& filePath() const { return m_filePath; }
    std::string damagedFilePath() const { return m_filePath + ".damaged"; }

private:
    using Value = PreferencesFile::Value;

    PreferencesStore(std::string filePath, LogFunction log);
    void load();
    void setAside(const std::string& reason);
    void log(const std::string& line) const;

    std::string m_filePath;
    LogFunction m_log;
    PreferencesFile::Values m_values;
};

} // namespace platform
