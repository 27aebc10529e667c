/*
 * Makes one log line per request from its method, path, status, time and form field names, leaving
 * the field values out. record() has formatLine() build the line and hands it to the sink. The
 * names come from fieldNamesOf(), which parses the body afresh with FormFields, apart from any
 * parsing a handler does.
 */
#include "server/RequestLog.h"

#include "server/BatchedLineWriter.h"
#include "server/FormFields.h"

#include <cstdio>
#include <memory>

namespace server {

namespace {

std::string printable(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown) {
        auto byte = static_cast<unsigned char>(c);
        // A line break in a path or a decoded field name would split the entry in two: "/a\nb" is
        // shown as "/a?b". Bytes from 0x80 up pass, so UTF-8 names stay readable.
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

bool isFormBody(std::string_view contentType)
{
    std::string lower;
    for (char c : contentType)
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    // Only the start is compared, so a parameter such as "; charset=UTF-8" may follow the type.
    return lower.rfind("application/x-www-form-urlencoded", 0) == 0;
}

} // namespace

RequestLog::Sink RequestLog::toStandardError(std::chrono::milliseconds interval)
{
    // A write to stderr per request, under one lock, halved what the
    // server could answer; batches keep it off the I/O threads' path.
    auto writer = std::make_shared<BatchedLineWriter>(stderr, interval, 64 * 1024, 16 * 1024 * 1024);
    // Copies of the sink share one writer through the shared pointer, and it lives until the last
    // copy is gone.
    return [writer](const std::string& line) { writer->write(line); };
}

std::vector<std::string> RequestLog::fieldNamesOf(const Entry& entry, bool& unreadable)
{
    // Tells a malformed form from a body without fields, since both return an empty list.
    unreadable = false;
    if (entry.body.empty() || !isFormBody(entry.contentType))
        return {};
    auto form = FormFields::parse(entry.body);
    if (!form) {
        unreadable = true;
        return {};
    }
    return form->names();
}

std::string RequestLog::formatLine(const Entry& entry, double milliseconds)
{
    // Plain appends: this runs once per request on the I/O threads.
    char taken[64];
    std::snprintf(taken, sizeof taken, " %d %.2f ms", entry.status, milliseconds);
    std::string line = printable(entry.method);
    line += ' ';
    line += printable(entry.path);
    line += taken;
    bool unreadable = false;
    std::vector<std::string> names = fieldNamesOf(entry, unreadable);
    if (unreadable) {
        line += " fields: (unreadable form)";
    } else if (!names.empty()) {
        line += " fields: ";
        for (std::size_t i = 0; i < names.size() && i < namesShown; ++i) {
            if (i)
                line += ", ";
            line += printable(names[i]);
        }
        // Three names beyond namesShown end the line with " and 3 more", which bounds how many
        // names a large form can add.
        if (names.size() > namesShown)
            line += " and " + std::to_string(names.size() - namesShown) + " more";
    }
    return line;
}

void RequestLog::record(const Entry& entry, double milliseconds)
{
    std::string line = formatLine(entry, milliseconds);
    // An empty std::function throws when called, so a log without a sink drops the line here.
    if (m_sink)
        m_sink(line);
}

} // namespace server
