// Prints the figures of Google Benchmark JSON outputs as one table:
//
//   brazzly-ratio-table [--goal G] FILE.json [[--goal G] FILE.json ...]
//
// A figure is a benchmark entry with a "measured" counter (see
// bench/support/FigureCounters.h), or any counter whose name holds "ratio"
// (benchmarks that print a ratio their own way). --goal gives the goal of
// the next file's ratios that carry none. Goals are upper bounds.

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Row {
    std::string figure;
    std::string measured = "-";
    std::string baseline = "-";
    std::string ratio = "-";
    std::string goal = "-";
    std::string result;
};

std::string number(double value)
{
    char text[32];
    if (value >= 1000)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<double> counter(const json& entry, const std::string& name)
{
    auto found = entry.find(name);
    if (found == entry.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::string verdict(double figure, std::optional<double> goal)
{
    if (!goal)
        return "reported";
    return figure <= *goal ? "met" : "MISSED";
}

std::vector<Row> rowsOf(const json& output, std::optional<double> defaultGoal)
{
    std::vector<Row> rows;
    for (const json& entry : output.value("benchmarks", json::array())) {
        if (entry.value("run_type", "iteration") != "iteration")
            continue;
        Row row;
        // "BM_Name/iterations:1" reads as "BM_Name".
        row.figure = entry.value("name", "?");
        row.figure = row.figure.substr(0, row.figure.find('/'));
        if (entry.value("error_occurred", false)) {
            row.result = "skipped: " + entry.value("error_message", std::string());
            rows.push_back(row);
            continue;
        }
        std::string unit = entry.value("label", std::string());
        auto measured = counter(entry, "measured");
        auto goal = counter(entry, "goal");
        if (measured) {
            auto baseline = counter(entry, "baseline");
            row.measured = number(*measured) + " " + unit;
            if (baseline) {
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
            continue;
        }
        for (const auto& [name, value] : entry.items()) {
            if (!value.is_number() || lower(name).find("ratio") == std::string::npos)
                continue;
            Row ratioRow = row;
            ratioRow.figure += " " + name;
            double ratio = value.get<double>();
            std::optional<double> ratioGoal = goal ? goal : defaultGoal;
            ratioRow.ratio = number(ratio) + "x";
            ratioRow.goal = ratioGoal ? "<= " + number(*ratioGoal) + "x" : "-";
            ratioRow.result = verdict(ratio, ratioGoal);
            rows.push_back(ratioRow);
        }
    }
    return rows;
}

void print(const std::vector<Row>& rows)
{
    std::size_t width = 6;
    for (const Row& row : rows)
        width = std::max(width, row.figure.size());
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e, const std::string& f) {
        std::printf("%-*s  %14s  %14s  %9s  %12s  %s\n", static_cast<int>(width), a.c_str(), b.c_str(), c.c_str(),
                    d.c_str(), e.c_str(), f.c_str());
    };
    line("figure", "measured", "baseline", "ratio", "goal", "result");
    for (const Row& row : rows)
        line(row.figure, row.measured, row.baseline, row.ratio, row.goal, row.result);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Row> rows;
    std::optional<double> goal;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--goal" && i + 1 < argc) {
            goal = std::stod(argv[++i]);
            continue;
        }
        std::ifstream in(argument);
        json output = json::parse(in, nullptr, false);
        if (output.is_discarded()) {
            rows.push_back(Row{argument, "-", "-", "-", "-", "skipped: no benchmark output"});
        } else {
            auto found = rowsOf(output, goal);
            rows.insert(rows.end(), found.begin(), found.end());
        }
        goal.reset();
    }
    print(rows);
    return 0;
}
