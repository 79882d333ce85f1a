// The syslog client, against a real UDP listener on 127.0.0.1:514 in a network
// namespace of the test's own.
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "harness.h"
#include "kernel/clock.h"
#include "scratch_root.h"
#include "vorn/vornlog.h"

namespace {

using vorn::test::count_of;
using vorn::test::recorded_requests;
using vorn::test::SyslogListener;

// 5 January 2027, 09:07:03 local time.
std::time_t fifth_of_january() {
    // tm_isdst of -1 lets mktime decide whether daylight time applies to the local time it builds.
    std::tm local{};
    local.tm_year = 2027 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    local.tm_sec = 3;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::time_t pinned_time() {
    // Computed once, in whichever zone is in force on the first call, so kStamp matches only while
    // TZ keeps that zone.
    static const std::time_t pinned = fifth_of_january();
    return pinned;
}

std::time_t beyond_the_calendar() {
    // No calendar date can be made from the largest time_t, which is what makes the client write
    // its invalid-date text.
    return std::numeric_limits<std::time_t>::max();
}

// The stamp's layout: month, two-digit day, time and one blank, 16 characters in all.
const char kStamp[] = "Jan 05 09:07:03 ";

// One datagram "x" at a level, through vorn_vsyslog (no threshold test).
int32_t send_x_at_level(int32_t level, ...) {
    va_list args;
    va_start(args, level);
    int32_t result = vorn_vsyslog(level, "x", args);
    va_end(args);
    return result;
}

int32_t send_directly(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Level 0, like every level in send_x_at_level, goes through vorn_vsyslog without the
    // threshold test.
    int32_t result = vorn_vsyslog(0, format, args);
    va_end(args);
    return result;
}

// Every body runs with the clock pinned and a listener bound.
template <typename Body> void with_listener(Body body) {
    // The hosts text maps localhost to the loopback, and the clock and listener are set up in the
    // child, so nothing set here reaches the parent.
    VORN_RUN_ISOLATED("127.0.0.1 localhost\n", [&body] {
        vorn::kernel::set_clock_source(pinned_time);
        SyslogListener listener;
        // A failed bind returns from the lambda, so body never runs without a listener.
        ASSERT_TRUE(listener.ready()) << "cannot bind 127.0.0.1:514";
        body(listener);
    });
}

class Syslog : public vorn::test::ScratchRootTest {};

TEST_F(Syslog, DatagramLayout) {
    with_listener([](SyslogListener& listener) {
        ASSERT_EQ(vorn_openlog("tool", 7), 0);
        EXPECT_EQ(vorn_syslog(3, "link %s", "down"), 0);
        EXPECT_EQ(listener.receive(), "<3>Jan 05 09:07:03 tool: link down");

        vorn_set_log_ident("", nullptr);
        // A negative level is written in the brackets as a signed number.
        EXPECT_EQ(vorn_syslog(-1, "%d%%", 5), 0);
        EXPECT_EQ(listener.receive(), std::string("<-1>") + kStamp + "5%")
            << "no identity: no colon, the message follows the blank";
    });
}

TEST_F(Syslog, InvalidDate) {
    with_listener([](SyslogListener& listener) {
        vorn::kernel::set_clock_source(beyond_the_calendar);
        EXPECT_EQ(vorn_syslog(0, "late"), 0);
        // Invalid Date is 12 characters, and four blanks pad it to the same 16 as a real stamp, so
        // the message starts where it always does.
        EXPECT_EQ(listener.receive(), "<0>Invalid Date    late");
    });
}

// Read by settable_clock; each case below sets it before sending.
std::time_t s_clock = 0;
std::time_t settable_clock() {
    return s_clock;
}

// The timestamp follows the clock second by second, whatever came before; the level is
// the whole signed number.
TEST_F(Syslog, TimestampAndLevelOfEveryDatagram) {
    with_listener([](SyslogListener& listener) {
        vorn::kernel::set_clock_source(settable_clock);
        ASSERT_EQ(vorn_openlog("", 7), 0);
        struct Case {
            std::time_t time;
            int32_t level;
            const char* start;
        };
        // Repeating the same second, and repeating the invalid date, checks that a stamp kept from
        // an earlier message is reused only for the same second; 30 days plus 57 seconds moves the
        // day into the next month and 03 plus 57 seconds into the next minute.
        const std::time_t t = pinned_time();
        const Case cases[] = {
            {t, 0, "<0>Jan 05 09:07:03 "},
            {t, 0, "<0>Jan 05 09:07:03 "},
            {t + 1, 1, "<1>Jan 05 09:07:04 "},
            {t + 3600 * 24 * 30 + 57, 5, "<5>Feb 04 09:08:00 "},
            {t, -7, "<-7>Jan 05 09:07:03 "},
            {beyond_the_calendar(), 2, "<2>Invalid Date    "},
            {beyond_the_calendar(), 2, "<2>Invalid Date    "},
            {t + 1, std::numeric_limits<int32_t>::min(), "<-2147483648>Jan 05 09:07:04 "},
            {t + 1, std::numeric_limits<int32_t>::max(), "<2147483647>Jan 05 09:07:04 "},
        };
        for (const Case& c : cases) {
            s_clock = c.time;
            EXPECT_EQ(send_x_at_level(c.level), 0);
            EXPECT_EQ(listener.receive(), std::string(c.start) + "x") << c.start;
        }
    });
}

// 5 January 2027, 09:07:03 UTC.
std::time_t fifth_of_january_utc() {
    std::tm utc{};
    utc.tm_year = 2027 - 1900;
    utc.tm_mon = 0;
    utc.tm_mday = 5;
    utc.tm_hour = 9;
    utc.tm_min = 7;
    utc.tm_sec = 3;
    // timegm reads the fields as UTC, so this time does not depend on TZ.
    return timegm(&utc);
}

// Every message of one second is in the zone the process names when it is sent, whether
// or not the process told the C library (tzset) of the change.
TEST_F(Syslog, ZoneChangedWithinOneSecond) {
    with_listener([](SyslogListener& listener) {
        s_clock = fifth_of_january_utc();
        vorn::kernel::set_clock_source(settable_clock);
        ASSERT_EQ(vorn_openlog("", 7), 0);
        // Zone texts longer than the client keeps, alike but for their ends.
        const std::string oneHourEast = std::string(200, 'A') + "-1";
        const std::string twoHoursEast = std::string(200, 'A') + "-2";
        struct Case {
            const char* tz; // null: TZ left as it is
            bool tzset;
            const char* stamp;
        };
        // EST5 is five hours behind UTC and JST-9 nine ahead; the NZST rule is in daylight time at
        // this time of year, 13 hours ahead, and an empty TZ reads as UTC.
        const Case cases[] = {
            {"UTC0", true, "Jan 05 09:07:03"},
            {"EST5", false, "Jan 05 04:07:03"},
            {nullptr, false, "Jan 05 04:07:03"},
            {"JST-9", true, "Jan 05 18:07:03"},
            {"NZST-12NZDT,M9.5.0,M4.1.0/3", false, "Jan 05 22:07:03"},
            {"", false, "Jan 05 09:07:03"},
            {"EST5", true, "Jan 05 04:07:03"},
            {oneHourEast.c_str(), false, "Jan 05 10:07:03"},
            {twoHoursEast.c_str(), false, "Jan 05 11:07:03"},
        };
        for (const Case& c : cases) {
            if (c.tz != nullptr) {
                ::setenv("TZ", c.tz, 1);
            }
            if (c.tzset) {
                ::tzset();
            }
            EXPECT_EQ(send_x_at_level(5), 0);
            EXPECT_EQ(listener.receive(), std::string("<5>") + c.stamp + " x")
                << "TZ=" << (c.tz != nullptr ? c.tz : "(as before)");
        }
    });
}

TEST_F(Syslog, IdentityIsCutTo32Characters) {
    with_listener([](SyslogListener& listener) {
        std::string forty(40, 'i');
        // 32 i's followed by eight characters that must not appear if the identity is cut at 32.
        forty.replace(32, 8, "EXTRAXXX");
        ASSERT_EQ(vorn_openlog(forty.c_str(), 7), 0);
        EXPECT_EQ(vorn_syslog(6, "hello"), 0);
        EXPECT_EQ(listener.receive(),
                  std::string("<6>") + kStamp + std::string(32, 'i') + ": hello");

        char previous[VORN_LOG_IDENT_MAX + 1];
        // previous receives the identity that was in force before this call.
        vorn_set_log_ident(forty.c_str(), previous);
        EXPECT_EQ(std::string(previous), std::string(32, 'i'));
        // A null identity here leaves previous reporting the 32 i's, yet the bare datagram below
        // carries no identity at all.
        vorn_set_log_ident(nullptr, previous);
        EXPECT_EQ(std::string(previous), std::string(32, 'i'));
        EXPECT_EQ(vorn_syslog(6, "bare"), 0);
        EXPECT_EQ(listener.receive(), std::string("<6>") + kStamp + "bare");

        ASSERT_EQ(vorn_openlog(nullptr, 7), 0);
        vorn_set_log_ident("kept", nullptr);
        ASSERT_EQ(vorn_openlog(nullptr, 7), 0);
        EXPECT_EQ(vorn_syslog(6, "x"), 0);
        EXPECT_EQ(listener.receive(), std::string("<6>") + kStamp + "kept: x")
            << "a null identity keeps the current one";
    });
}

TEST_F(Syslog, LongMessageIsCutTo1023Characters) {
    with_listener([](SyslogListener& listener) {
        ASSERT_EQ(vorn_openlog("tool", 7), 0);
        std::string text(3000, 'm');
        EXPECT_EQ(vorn_syslog(1, "%s", text.c_str()), 0);
        std::string head = std::string("<1>") + kStamp + "tool: ";
        // The 1023 characters include the header: 3 for <1>, 16 for the stamp and 6 for tool: with
        // its blank, 25 in all, which leaves 998 m's.
        EXPECT_EQ(listener.receive(), head + std::string(1023 - head.size(), 'm'));
    });
}

TEST_F(Syslog, WithoutDriverTheThresholdIs7) {
    with_listener([](SyslogListener& listener) {
        // Level 8 is above the default threshold of 7 and is dropped; receive returning the debug
        // datagram next shows that nothing was sent for it.
        EXPECT_EQ(vorn_syslog(8, "too detailed"), 0);
        EXPECT_EQ(vorn_syslog(7, "debug"), 0);
        EXPECT_EQ(listener.receive(), std::string("<7>") + kStamp + "debug");
    });
}

TEST_F(Syslog, DriverParameterIsTheThreshold) {
    vorn::test::ScratchRoot::use_drivers(VORN_TEST_DRIVER_DIR);
    // The system driver reads the threshold, 2, from this planted parameter.
    vorn::test::plant_packet_status({{"vorn_syslog_level", 2}});
    with_listener([](SyslogListener& listener) {
        EXPECT_EQ(vorn_syslog(3, "filtered"), 0);
        EXPECT_EQ(vorn_syslog(2, "critical"), 0);
        EXPECT_EQ(listener.receive(), std::string("<2>") + kStamp + "critical")
            << "the level-3 message was not sent";
    });
}

TEST_F(Syslog, DriverIsAskedOnlyWhenTheSocketIsOpened) {
    vorn::test::ScratchRoot::use_drivers(VORN_TEST_DRIVER_DIR);
    vorn::test::plant_packet_status({{"vorn_syslog_level", 2}});
    with_listener([](SyslogListener& listener) {
        EXPECT_EQ(vorn_syslog(2, "first"), 0);
        EXPECT_EQ(listener.receive(), std::string("<2>") + kStamp + "first");
        // The socket is open: a changed parameter is not read.
        vorn::test::plant_packet_status({{"vorn_syslog_level", 7}});
        EXPECT_EQ(vorn_syslog(5, "still filtered"), 0);
        // The marker shows that the level-5 message sent before it was dropped.
        EXPECT_EQ(vorn_syslog(2, "marker"), 0);
        EXPECT_EQ(listener.receive(), std::string("<2>") + kStamp + "marker");
        // Closed: the next message asks again.
        vorn_closelog();
        EXPECT_EQ(vorn_syslog(5, "now sent"), 0);
        EXPECT_EQ(listener.receive(), std::string("<5>") + kStamp + "now sent");
    });
}

TEST_F(Syslog, RequestsCountedByARecordingDriver) {
    vorn::test::use_recording_driver();
    ::setenv("VORN_RECORDING_LEVEL", "4", 1);
    with_listener([](SyslogListener& listener) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(vorn_syslog(4, "n%d", i), 0);
            EXPECT_EQ(listener.receive(), std::string("<4>") + kStamp + "n" + std::to_string(i));
        }
        // One request for three messages: the threshold is asked only when the socket first opens.
        EXPECT_EQ(count_of(recorded_requests(), 16), 1);

        // An explicit open sets the threshold; the driver is not asked.
        ASSERT_EQ(vorn_openlog("tool", 0), 0);
        EXPECT_EQ(vorn_syslog(1, "filtered"), 0);
        EXPECT_EQ(vorn_syslog(0, "emergency"), 0);
        EXPECT_EQ(listener.receive(), std::string("<0>") + kStamp + "tool: emergency");
        EXPECT_EQ(count_of(recorded_requests(), 16), 1);
    });
}

TEST_F(Syslog, UnsentDatagramIsAFailure) {
    with_listener([](SyslogListener&) {
        // This call opens the socket and then drops the level-9 message under the default
        // threshold of 7.
        EXPECT_EQ(vorn_syslog(9, "filtered once the socket is open"), 0);
        vorn_closelog();
        // vorn_vsyslog does not reopen the socket that closelog shut, so it has nothing to send on
        // and returns -1.
        EXPECT_EQ(send_directly("%s", "nowhere to send from"), -1);
    });
}

TEST_F(Syslog, LevelNamesAndIndexes) {
    const char* names[] = {"LOG_EMERG",   "LOG_ALERT",  "LOG_CRIT", "LOG_ERR",
                           "LOG_WARNING", "LOG_NOTICE", "LOG_INFO", "LOG_DEBUG"};
    for (uint32_t level = 0; level < 8; ++level) {
        EXPECT_STREQ(vorn_log_level_name(level), names[level]);
        EXPECT_EQ(vorn_log_level_index(names[level]), static_cast<int32_t>(level));
    }
    // Levels past 7 have no name, up to UINT32_MAX; the name lookup is case-sensitive and gives -1
    // for null.
    EXPECT_EQ(vorn_log_level_name(8), nullptr);
    EXPECT_EQ(vorn_log_level_name(UINT32_MAX), nullptr);
    EXPECT_EQ(vorn_log_level_index("log_err"), -1);
    EXPECT_EQ(vorn_log_level_index(nullptr), -1);
}

} // namespace
