// Prints figures of Google Benchmark JSON outputs as one table, each against
// its own goal:
//
//   brazzly-ratio-table ROWS...
//
//   --figures FILE                      every entry of FILE that carries a
//                                       "measured" counter (see
//                                       bench/support/FigureCounters.h), with
//                                       its baseline, ratio and goal counters
//   --ratio FILE CASE BASELINE GOAL LABEL
//                                       the time of entry CASE over the time
//                                       of entry BASELINE, both in FILE
//   --time FILE CASE GOAL LABEL         the time of entry CASE, in ms
//
// GOAL is an upper bound (a ratio for --ratio, milliseconds for --time), or
// "-" for a figure that is only reported. An entry's time is its real time
// per iteration: the median of its repetitions when there are some. A row
// whose file or entry is missing says so instead of a figure.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// One line of the table, with its cells already formatted as text. The dashes stand for figures
// that do not apply or could not be had; result has no default, so whoever builds a row sets it.
struct Row {
    std::string figure;
    std::string measured = "-";
    std::string baseline = "-";
    std::string ratio = "-";
    std::string goal = "-";
    std::string result;
};

// %.3g would write 1234.6 as 1.23e+03, so values from 1000 up are rounded to whole numbers
// instead, here 1235. Smaller ones keep three significant digits: 0.01234 becomes 0.0123.
std::string number(double value)
{
    char text[32];
    if (value >= 1000)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// Google Benchmark writes user counters as plain members of an entry, beside its own fields. A
// missing or non-numeric one comes back empty, which callers tell apart from a real 0.
std::optional<double> counter(const json& entry, const std::string& name)
{
    auto found = entry.find(name);
    if (found == entry.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// The bound is inclusive: a ratio of exactly 2 meets a goal of 2.
std::string verdict(double figure, std::optional<double> goal)
{
    if (!goal)
        return "reported";
    return figure <= *goal ? "met" : "MISSED";
}

// A missing file, broken JSON and JSON without a "benchmarks" member all come back empty, so main
// reports them the same way.
std::optional<json> readOutput(const std::string& path)
{
    std::ifstream in(path);
    json output = json::parse(in, nullptr, false);
    if (output.is_discarded() || !output.contains("benchmarks"))
        return std::nullopt;
    return output;
}

// "BM_Name/iterations:1" reads as "BM_Name".
std::string shortName(const json& entry)
{
    // run_name comes first because an aggregate's name has a suffix such as "_median", while its
    // run_name matches that of the repetitions.
    std::string name = entry.value("run_name", entry.value("name", std::string("?")));
    // Whatever follows the iteration count is cut with it, but earlier arguments stay:
    // "BM_Name/64/iterations:1" becomes "BM_Name/64".
    std::size_t cut = name.find("/iterations:");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// The entry for `name`: its median over repetitions, else its one run.
const json* entryNamed(const json& output, const std::string& name)
{
    // Points into output, so the result is valid only as long as output lives unchanged.
    const json* single = nullptr;
    for (const json& entry : output["benchmarks"]) {
        if (shortName(entry) != name)
            continue;
        // The median returns at once, even if a single run was seen before it; other aggregates,
        // such as the mean, are passed over.
        if (entry.value("run_type", "iteration") == "aggregate") {
            if (entry.value("aggregate_name", "") == "median")
                return &entry;
        } else if (!single) {
            // Only the first matching run is kept, and the search goes on in case a median
            // follows.
            single = &entry;
        }
    }
    return single;
}

// A unit not listed leaves the time as it is, which is right for "ms". 2500000 ns and 2500 us both
// give 2.5.
double toMilliseconds(double time, const std::string& unit)
{
    if (unit == "ns")
        return time / 1e6;
    if (unit == "us")
        return time / 1e3;
    if (unit == "s")
        return time * 1e3;
    return time;
}

// The entry's real time in ms, or why there is none.
std::optional<double> timeOf(const json& output, const std::string& name, std::string& problem)
{
    const json* entry = entryNamed(output, name);
    if (!entry) {
        problem = "skipped: no entry " + name;
        return std::nullopt;
    }
    // A benchmark that ended in an error still has an entry, so its message is passed on before
    // any time is read.
    if (entry->value("error_occurred", false)) {
        problem = "skipped: " + entry->value("error_message", std::string());
        return std::nullopt;
    }
    return toMilliseconds(entry->value("real_time", 0.0), entry->value("time_unit", std::string("ns")));
}

// The empty goal for "-" travels on to the row, which then shows a dash and "reported".
std::optional<double> goalOf(const std::string& text)
{
    if (text == "-")
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// Adds rows in file order. Aggregates are left out, so a repeated benchmark gets one row per
// repetition.
void addFigures(const json& output, std::vector<Row>& rows)
{
    for (const json& entry : output["benchmarks"]) {
        if (entry.value("run_type", "iteration") != "iteration")
            continue;
        Row row;
        row.figure = shortName(entry);
        // Tested before the counters, because an entry that failed may carry no "measured" and
        // would otherwise drop out of the table unnoticed.
        if (entry.value("error_occurred", false)) {
            row.result = "skipped: " + entry.value("error_message", std::string());
            rows.push_back(row);
            continue;
        }
        auto measured = counter(entry, "measured");
        if (!measured)
            continue;
        std::string unit = entry.value("label", std::string());
        auto goal = counter(entry, "goal");
        auto baseline = counter(entry, "baseline");
        row.measured = number(*measured) + " " + unit;
        if (baseline) {
            // The stored ratio wins; the division only fills in when that counter is absent. With
            // a baseline the goal bounds the ratio, not the figure: 12 against 8 is 1.5x, which
            // meets a goal of 2.
            double ratio = counter(entry, "ratio").value_or(*baseline > 0 ? *measured / *baseline : 0);
            row.baseline = number(*baseline) + " " + unit;
            row.ratio = number(ratio) + "x";
            row.goal = goal ? "<= " + number(*goal) + "x" : "-";
            row.result = verdict(ratio, goal);
        } else {
            row.goal = goal ? "<= " + number(*goal) + " " + unit : "-";
            row.result = verdict(*measured, goal);
        }
        rows.push_back(row);
    }
}

// Both times are in ms before the division, so entries in different units compare correctly: 3 ms
// over 1500 us is 2x.
Row ratioRow(const json& output, const std::string& name, const std::string& baselineName,
             std::optional<double> goal, const std::string& label)
{
    Row row;
    row.figure = label;
    std::string problem;
    auto measured = timeOf(output, name, problem);
    // The baseline is looked up only once the case has a time, so problem keeps the first reason
    // found.
    auto baseline = measured ? timeOf(output, baselineName, problem) : std::nullopt;
    if (!measured || !baseline || *baseline <= 0) {
        // problem is still empty only when both times were found and the baseline's was 0 or less.
        row.result = problem.empty() ? "skipped: no baseline time" : problem;
        return row;
    }
    double ratio = *measured / *baseline;
    row.measured = number(*measured) + " ms";
    row.baseline = number(*baseline) + " ms";
    row.ratio = number(ratio) + "x";
    row.goal = goal ? "<= " + number(*goal) + "x" : "-";
    row.result = verdict(ratio, goal);
    return row;
}

Row timeRow(const json& output, const std::string& name, std::optional<double> goal, const std::string& label)
{
    Row row;
    row.figure = label;
    std::string problem;
    auto measured = timeOf(output, name, problem);
    if (!measured) {
        row.result = problem;
        return row;
    }
    row.measured = number(*measured) + " ms";
    row.goal = goal ? "< " + number(*goal) + " ms" : "-";
    // The comparison is strict, as the "<" in the goal cell says: 16 ms against a goal of 16 is
    // MISSED.
    row.result = goal ? (*measured < *goal ? "met" : "MISSED") : "reported";
    return row;
}

void print(const std::vector<Row>& rows)
{
    // Starts at the length of the heading "figure", so the column fits its title even when there
    // are no rows.
    std::size_t width = 6;
    for (const Row& row : rows)
        width = std::max(width, row.figure.size());
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e, const std::string& f) {
        // The star takes the column width from the argument before the text. The result comes last
        // and unpadded, since a skip message can be long.
        std::printf("%-*s  %14s  %14s  %9s  %12s  %s\n", static_cast<int>(width), a.c_str(), b.c_str(), c.c_str(),
                    d.c_str(), e.c_str(), f.c_str());
    };
    line("figure", "measured", "baseline", "ratio", "goal", "result");
    for (const Row& row : rows)
        line(row.figure, row.measured, row.baseline, row.ratio, row.goal, row.result);
}

// Writes to stderr, keeping stdout for the table, and returns the exit status for main to pass on.
int usage()
{
    std::fprintf(stderr, "usage: brazzly-ratio-table [--figures FILE] [--ratio FILE CASE BASELINE GOAL LABEL] "
                         "[--time FILE CASE GOAL LABEL] ...\n");
    return 2;
}

} // namespace

// Rows are collected first and printed at the end, so a bad argument anywhere gives the usage
// message and no partial table.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& kind = args[i];
        // The number of operands each option takes; 0 marks an unknown option.
        std::size_t count = kind == "--figures" ? 1 : kind == "--ratio" ? 5 : kind == "--time" ? 4 : 0;
        // The last operand's index must lie inside args: --ratio in first place with only four
        // operands gives 0 + 5 >= 5 and is refused.
        if (count == 0 || i + count >= args.size())
            return usage();
        const std::string& file = args[i + 1];
        auto output = readOutput(file);
        if (!output) {
            Row missing;
            // The label is the last operand of --ratio and --time; --figures has none, so its row
            // is named after the file.
            missing.figure = count == 1 ? file : args[i + count];
            missing.result = "skipped: no benchmark output in " + file;
            rows.push_back(missing);
        } else if (kind == "--figures") {
            addFigures(*output, rows);
        } else if (kind == "--ratio") {
            rows.push_back(ratioRow(*output, args[i + 2], args[i + 3], goalOf(args[i + 4]), args[i + 5]));
        } else {
            rows.push_back(timeRow(*output, args[i + 2], goalOf(args[i + 3]), args[i + 4]));
        }
        i += count + 1;
    }
    print(rows);
    // Missed goals and skipped rows do not change the exit status; a caller has to read them from
    // the table.
    return 0;
}
