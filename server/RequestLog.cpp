#include "server/RequestLog.h"

#include "server/BatchedLineWriter.h"
#include "server/FormFields.h"

#include <charconv>
#include <cstdio>
#include <memory>

namespace server {

namespace {

void appendPrintable(std::string& line, std::string_view text)
{
    const std::size_t from = line.size();
    line.append(text);
    for (std::size_t at = from; at < line.size(); ++at) {
        auto byte = static_cast<unsigned char>(line[at]);
        if (byte < 0x20 || byte == 0x7F)
            line[at] = '?';
    }
}

std::string printable(std::string_view text)
{
    std::string shown;
    appendPrintable(shown, text);
    return shown;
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

std::string RequestLog::fieldsOf(const FormFields& form)
{
    std::vector<std::string> names;
    for (const auto& field : form.fields())
        names.push_back(field.name);
    return namesOf(names);
}

std::string RequestLog::namesOf(const std::vector<std::string>& names)
{
    std::string shown;
    for (std::size_t i = 0; i < names.size() && i < namesShown; ++i) {
        if (i)
            shown += ", ";
        shown += printable(names[i]);
    }
    if (names.size() > namesShown)
        shown += " and " + std::to_string(names.size() - namesShown) + " more";
    return shown;
}

std::string RequestLog::formatLine(const Entry& entry, double milliseconds)
{
    // Plain appends and to_chars (printf's "%.2f" digits, without its
    // format parsing): this runs once per request on the I/O threads.
    std::string line;
    line.reserve(entry.method.size() + entry.path.size() + entry.fields.size() + 40);
    appendPrintable(line, entry.method);
    line += ' ';
    appendPrintable(line, entry.path);
    // Room for any double's fixed digits, so to_chars cannot fail.
    char taken[400];
    char* end = taken;
    *end++ = ' ';
    end = std::to_chars(end, taken + sizeof taken, entry.status).ptr;
    *end++ = ' ';
    end = std::to_chars(end, taken + sizeof taken, milliseconds, std::chars_format::fixed, 2).ptr;
    line.append(taken, end);
    line += " ms";
    if (!entry.fields.empty()) {
        line += " fields: ";
        appendPrintable(line, entry.fields);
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
