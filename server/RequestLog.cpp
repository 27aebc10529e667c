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
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

} // namespace

RequestLog::Sink RequestLog::toStandardError(std::chrono::milliseconds interval)
{
    // A write to stderr per request, under one lock, halved what the
    // server could answer; batches keep it off the I/O threads' path.
    auto writer = std::make_shared<BatchedLineWriter>(stderr, interval, 64 * 1024, 16 * 1024 * 1024);
    return [writer](const std::string& line) { writer->write(line); };
}

std::string RequestLog::fieldsOf(const FormFields& form)
{
    const auto& fields = form.fields();
    std::string shown;
    for (std::size_t i = 0; i < fields.size() && i < namesShown; ++i) {
        if (i)
            shown += ", ";
        shown += printable(fields[i].name);
    }
    if (fields.size() > namesShown)
        shown += " and " + std::to_string(fields.size() - namesShown) + " more";
    return shown;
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
    if (!entry.fields.empty()) {
        line += " fields: ";
        line += printable(entry.fields);
    }
    return line;
}

void RequestLog::record(const Entry& entry, double milliseconds)
{
    std::string line = formatLine(entry, milliseconds);
    if (m_sink)
        m_sink(line);
}

} // namespace server
