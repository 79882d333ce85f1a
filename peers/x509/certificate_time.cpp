/*
 * Reads certificate validity times from DER UTCTime and GeneralizedTime contents into seconds
 * since the Unix epoch and into openssl-style text, and formats such seconds back into text. All
 * calendar work is integer arithmetic on the proleptic Gregorian calendar in UTC. days_from_civil
 * turns a parsed date into a day count, civil_from_seconds reverses it, and days_in_month rejects
 * dates such as 31 April. seconds_now gives the current time on the same scale.
 */
#include "certificate_time.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace vorn::x509 {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kDay = 86400;

struct Civil {
    std::int64_t year = 0;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // Years are counted from March so that February's leap day ends the year. Tracing 1970-01-01
    // gives era 4, year of era 369 and day of year 306, for a result of 0.
    year -= month <= 2 ? 1 : 0;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Splits with floor division so that times before 1970 work: -1 gives day -1 with 86399 seconds
// left, which is 1969-12-31 23:59:59.
Civil civil_from_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / kDay;
    std::int64_t rest = seconds % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    Civil civil;
    civil.day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    civil.month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
    civil.hour = static_cast<int>(rest / 3600);
    civil.minute = static_cast<int>(rest / 60 % 60);
    civil.second = static_cast<int>(rest % 60);
    return civil;
}

int days_in_month(std::int64_t year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year (divisible by 400), 1900 is not (divisible by 100 only), and 2024 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number in count decimal digits at text[at]; -1 when any is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    // Callers keep at + count within text. No sign or space is accepted.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string time_text(const Civil& civil, std::string_view fraction) {
    char text[64];
    // %2d pads the day with a space, as in "Jan  2 15:30:00 2024 GMT". A fraction, when present,
    // follows the seconds.
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", kMonths[civil.month - 1], civil.day,
                  civil.hour, civil.minute, civil.second);
    return std::string(text) + std::string(fraction) + " " + std::to_string(civil.year) + " GMT";
}

} // namespace

bool read_certificate_time(const DerElement& element, CertificateTime& time) {
    constexpr unsigned char kUtcTime = 0x17;
    constexpr unsigned char kGeneralizedTime = 0x18;
    std::string_view text = element.content;
    std::size_t yearDigits = element.tag == kUtcTime ? 2 : element.tag == kGeneralizedTime ? 4 : 0;
    // Seconds may be left out ("YYMMDDhhmmZ"), as BER allows and openssl reads.
    const bool seconds = text.size() != yearDigits + 9;
    if (yearDigits == 0 || text.size() < yearDigits + (seconds ? 11 : 9) || text.back() != 'Z') {
        return false;
    }
    Civil civil;
    int year = digits(text, 0, yearDigits);
    civil.month = digits(text, yearDigits, 2);
    civil.day = digits(text, yearDigits + 2, 2);
    civil.hour = digits(text, yearDigits + 4, 2);
    civil.minute = digits(text, yearDigits + 6, 2);
    civil.second = seconds ? digits(text, yearDigits + 8, 2) : 0;
    // The fraction is whatever lies between the seconds and the Z. It must be GeneralizedTime's
    // '.' followed by at least one digit, so "20240102153000.5Z" gives ".5". The fraction is kept
    // in the text but not added to seconds.
    std::string_view fraction =
        seconds ? text.substr(yearDigits + 10, text.size() - yearDigits - 11) : std::string_view();
    bool fractionReads =
        fraction.empty() || (yearDigits == 4 && fraction.size() > 1 && fraction[0] == '.' &&
                             fraction.find_first_not_of("0123456789", 1) == std::string_view::npos);
    // A -1 from digits fails these range checks. Second 60 is accepted as a leap second and is
    // counted as the first second of the next minute.
    if (year < 0 || civil.month < 1 || civil.month > 12 || civil.day < 1 || civil.day > 31 ||
        civil.hour < 0 || civil.hour > 23 || civil.minute < 0 || civil.minute > 59 ||
        civil.second < 0 || civil.second > 60 || !fractionReads) {
        return false;
    }
    // A two-digit year is 1950 to 2049.
    civil.year = yearDigits == 2 ? (year < 50 ? 2000 + year : 1900 + year) : year;
    // The day is checked against its month only once the full year is known, so 2023-02-29 fails
    // while 2024-02-29 passes.
    if (civil.day > days_in_month(civil.year, civil.month)) {
        return false;
    }
    time.seconds = days_from_civil(civil.year, civil.month, civil.day) * kDay + civil.hour * 3600 +
                   civil.minute * 60 + civil.second;
    time.text = time_text(civil, fraction);
    return true;
}

std::string certificate_time(std::int64_t seconds) {
    return time_text(civil_from_seconds(seconds), {});
}

std::int64_t seconds_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace vorn::x509
