/*
 * Checks the text of request log lines: method, path, status, time with two decimals and the names
 * of form fields without their values. Bodies pass through namesOf, which parses them and keeps
 * the names, and the result goes into RequestLog::formatLine, whose return value is compared. The
 * last test calls record instead and catches the finished lines in a sink.
 */
#include "server/RequestLog.h"

#include "server/FormFields.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using server::RequestLog;

// The field names as the router hands them over, from the form it read.
std::string namesOf(std::string_view body)
{
    auto form = server::FormFields::parse(body);
    // EXPECT_TRUE records a failure and carries on, so the return below still tests form before
    // dereferencing it.
    EXPECT_TRUE(form) << body;
    return form ? RequestLog::fieldsOf(*form) : std::string();
}

TEST(RequestLog, NamesTheFieldsButNeverTheirValues)
{
    const std::string names = namesOf(
        "key=TopSecretKey123&userid=u-1&username=Ann&email=ann%40mail.example&postcode=AB1&phonenumber=0123&"
        "measuring=1");
    std::string line = RequestLog::formatLine({"POST", "/api/addUser.php", 200, names}, 1.234);
    EXPECT_EQ(line, "POST /api/addUser.php 200 1.23 ms fields: key, userid, username, email, postcode, phonenumber, "
                    "measuring");
    // The search is case-sensitive, so Ann, the user name, and ann, from the decoded mail address,
    // are both listed. The value 1 of measuring can't be, since the time 1.23 holds that digit.
    for (const char* secret : {"TopSecretKey123", "u-1", "Ann", "ann", "AB1", "0123"})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
}

TEST(RequestLog, ShowsRepeatedFieldsAndNoFieldsForOtherBodies)
{
    EXPECT_EQ(RequestLog::formatLine({"POST", "/api/getItemsCategories.php", 200, namesOf("items[]=1&items[]=2")}, 0),
              "POST /api/getItemsCategories.php 200 0.00 ms fields: items[], items[]");
    EXPECT_EQ(RequestLog::formatLine({"GET", "/api/getCategories.php", 200, ""}, 0.5),
              "GET /api/getCategories.php 200 0.50 ms");
    EXPECT_EQ(RequestLog::formatLine({"POST", "/api/getUser.php", 400, RequestLog::unreadableForm}, 0),
              "POST /api/getUser.php 400 0.00 ms fields: (unreadable form)");
}

TEST(RequestLog, ShowsTheTimeRoundedAsPrintfRoundsIt)
{
    // Halves that are exact in binary, ones that are not, carries and long times.
    for (double milliseconds : {0.0, 0.004, 0.005, 0.015, 0.125, 0.375, 0.625, 1.005, 2.675, 9.995, 99.999, 0.01,
                                123456.785, 1e9 + 0.5, 3.0e15}) {
        // printf rounds the stored binary value: 0.125 is an exact tie and gives 0.12, while
        // 99.999 carries to 100.00.
        char expected[128];
        std::snprintf(expected, sizeof expected, "GET /x 304 %.2f ms", milliseconds);
        EXPECT_EQ(RequestLog::formatLine({"GET", "/x", 304, ""}, milliseconds), expected) << milliseconds;
    }
}

TEST(RequestLog, CannotBeMadeToWriteExtraLines)
{
    // The path holds a raw line break; those in the field names appear only once %0A and %0D are
    // decoded.
    std::string line =
        RequestLog::formatLine({"GET", "/media/x\nGET /api/fake.php 200", 404, namesOf("a%0Ab=1&c%0D=2")}, 0);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(line, "GET /media/x?GET /api/fake.php 200 404 0.00 ms fields: a?b, c?");
    // A note given unchecked is made printable too.
    EXPECT_EQ(RequestLog::formatLine({"GET", "/x", 200, "a\nGET /forged"}, 0), "GET /x 200 0.00 ms fields: a?GET /forged");
}

TEST(RequestLog, ShortensVeryLongFieldLists)
{
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += (i ? "&" : "") + std::string("items[]=") + std::to_string(i);
    std::string line = RequestLog::formatLine({"POST", "/api/getItemsCategories.php", 200, namesOf(body)}, 0);
    // With 60 of 100 left out, 40 names are written: about 360 characters at 9 each with the
    // separator, where all 100 would take about 900.
    EXPECT_NE(line.find("and 60 more"), std::string::npos) << line;
    EXPECT_LT(line.size(), 600u);
}

TEST(RequestLog, WritesOneLineForEachRecordToTheSink)
{
    // The sink captures lines by reference, so the vector is declared first and outlives the log.
    std::vector<std::string> lines;
    RequestLog log([&](const std::string& line) { lines.push_back(line); });
    log.record({"GET", "/api/getCategories.php", 200, ""}, 0.25);
    log.record({"POST", "/api/getUser.php", 403, namesOf("key=wrong&userid=1")}, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GET /api/getCategories.php 200 0.25 ms");
    EXPECT_EQ(lines[1].rfind("POST /api/getUser.php 403 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].find("wrong"), std::string::npos);
}

} // namespace
