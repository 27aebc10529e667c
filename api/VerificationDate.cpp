/*
 * Accepts a twelve-digit text only if it names a real minute of a real calendar day.
 */
#include "api/VerificationDate.h"

#include <algorithm>

namespace brazzly {

namespace {

int number(std::string_view digits)
{
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

int daysIn(int month, int year)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

bool VerificationDate::isValid(std::string_view text)
{
    // Goes first, as number can turn only digits into a value.
    if (text.size() != 12 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int year = number(text.substr(0, 4));
    const int month = number(text.substr(4, 2));
    const int day = number(text.substr(6, 2));
    const int hour = number(text.substr(8, 2));
    const int minute = number(text.substr(10, 2));
    // The month test must precede daysIn, which indexes days[month - 1]. "202402292359" passes;
    // "202302290000" fails, as February 2023 has 28 days.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysIn(month, year) && hour <= 23 &&
           minute <= 59;
}

} // namespace brazzly
