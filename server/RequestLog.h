#pragma once
// One line per request: method, path, status, time taken and the names of
// the form fields sent, e.g.
//
//   POST /api/getUser.php 200 0.42 ms fields: key, userid
//
// Field values never appear, so neither the API key nor anything a user
// typed reaches the log. Control characters in the path or the names are
// shown as "?" so a request cannot forge extra log lines. The names come
// from the form as the router read it (fieldsOf), never from parsing the
// body again.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class FormFields;

class RequestLog {
public:
    // Called from any I/O thread at once: a sink keeps itself safe.
    using Sink = std::function<void(const std::string& line)>;

    struct Entry {
        std::string_view method;
        std::string_view path;
        int status = 0;
        // What fieldsOf gave, or unreadableForm; empty for none.
        std::string_view fields;
    };

    explicit RequestLog(Sink sink) : m_sink(std::move(sink)) {}

    // Lines to stderr, written in batches at most `interval` apart (and
    // all of them when the last copy of the sink goes).
    static Sink toStandardError(std::chrono::milliseconds interval);

    // Writes the line for a finished request that took `milliseconds`
    // from its head to its answer. Safe from any thread.
    void record(const Entry& entry, double milliseconds);

    static std::string formatLine(const Entry& entry, double milliseconds);

    // "key, userid": the names of the form's fields, at most namesShown
    // of them, printable.
    static std::string fieldsOf(const FormFields& form);
    // The same for names read some other way (a JSON object's keys).
    static std::string namesOf(const std::vector<std::string>& names);
    static constexpr const char* unreadableForm = "(unreadable form)";

    static constexpr std::size_t namesShown = 40;

private:
    Sink m_sink;
};

} // namespace server
