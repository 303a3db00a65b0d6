/*
 * Tests the time helpers. parse_db_datetime reads stored and ISO text, dates and QDateTime values
 * as UTC instants. The display functions show times in the shop zone, UTC+7, labelled WIB, with
 * Indonesian month abbreviations. local_day_utc_range gives local-day bounds as stored UTC
 * strings. The "now" helpers are driven by a PinnedClock, and to_db_string writes the stored form.
 * A fixture switches the process TZ to a foreign zone to show that none of these results follow
 * the computer's zone.
 */
#include "utils/time_utils.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

std::string u8(const QString& text) {
    return text.toStdString();
}

// Builds a Qt::UTC value; milliseconds default to 0.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(ParseDbDatetime, ReadsStoredAndIsoFormsAsUtc) {
    struct Case {
        QVariant value;
        std::optional<QDateTime> expected;
    };
    // 17:00 UTC on 4 May is local midnight of 5 May at UTC+7, the instant where the local date
    // changes.
    const QDateTime boundary = utc(2025, 5, 4, 17, 0, 0);
    // Fraction digits beyond milliseconds are truncated (.123456 gives 123 ms), and offsets are
    // converted (00:00+07:00 gives 17:00 UTC). A bare date means midnight UTC, and a LocalTime
    // QDateTime is taken as UTC. Impossible dates or hours, out-of-range offsets, slash forms,
    // integers and null all give nullopt.
    const std::vector<Case> cases = {
        {u"2025-05-04 17:00:00"_s, boundary},
        {u"  2025-05-04 17:00:00\n"_s, boundary},
        {u"2025-05-04T17:00:00"_s, boundary},
        {u"2025-05-04 17:00:00.5"_s, utc(2025, 5, 4, 17, 0, 0, 500)},
        {u"2025-05-04T17:00:00.123456"_s, utc(2025, 5, 4, 17, 0, 0, 123)},
        {u"2025-05-05T00:00:00+07:00"_s, boundary},
        {u"2025-05-05 00:00:00+0700"_s, boundary},
        {u"2025-05-04T10:00:00-07:00"_s, boundary},
        {u"2025-05-04T17:00:00Z"_s, boundary},
        {u"2025-05-04T17:00"_s, boundary},
        {u"20250504T170000Z"_s, boundary},
        {u"2025-05-04"_s, utc(2025, 5, 4, 0, 0, 0)},
        {QByteArray("2025-05-04 17:00:00"), boundary},
        {boundary, boundary},
        {QDateTime(QDate(2025, 5, 5), QTime(0, 0), Qt::OffsetFromUTC, 25200), boundary},
        {QDateTime(QDate(2025, 5, 4), QTime(17, 0), Qt::LocalTime), boundary},  // no zone: UTC
        {QDate(2025, 5, 4), utc(2025, 5, 4, 0, 0, 0)},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"bukan tanggal"_s, std::nullopt},
        {u"2025-02-30 10:00:00"_s, std::nullopt},
        {u"2025-05-04 24:00:00"_s, std::nullopt},
        {u"2025-05-04 17:00:00+25:00"_s, std::nullopt},
        {u"04/05/2025"_s, std::nullopt},
        {QVariant(), std::nullopt},
        {20250504, std::nullopt},
        {QDateTime(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.value.toString()));
        const auto parsed = parse_db_datetime(c.value);
        // ASSERT stops the case before parsed is dereferenced when presence differs.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        // The spec must be Qt::UTC and not merely the same instant. The ISODateWithMs strings then
        // compare the instant at millisecond precision.
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
        EXPECT_EQ(u8(parsed->toString(Qt::ISODateWithMs)), u8(c.expected->toString(Qt::ISODateWithMs)));
    }
}

// Each value is shown four ways. format_local_date and indonesia_date must agree, and
// indonesia_datetime uses a comma after the date and a dot between hour and minute. For example,
// 16:59:59 UTC is 23:59 on 4 May locally. Unparseable input shows "-".
TEST(LocalDisplay, ShowsTimesInTheShopZoneWithIndonesianMonths) {
    struct Case {
        QVariant value;
        const char* datetime;
        const char* date;
        const char* indonesian;
    };
    const std::vector<Case> cases = {
        {u"2025-05-04 17:00:00"_s, "05 Mei 2025 00:00 WIB", "05 Mei 2025", "05 Mei 2025, 00.00"},
        {u"2025-05-04 16:59:59"_s, "04 Mei 2025 23:59 WIB", "04 Mei 2025", "04 Mei 2025, 23.59"},
        {u"2025-05-05T14:30:00+07:00"_s, "05 Mei 2025 14:30 WIB", "05 Mei 2025", "05 Mei 2025, 14.30"},
        {u"2024-12-31T17:00:00Z"_s, "01 Jan 2025 00:00 WIB", "01 Jan 2025", "01 Jan 2025, 00.00"},
        // A plain calendar date is not shifted by the zone; as an instant it is midnight UTC.
        {u"2025-08-17"_s, "17 Agu 2025 07:00 WIB", "17 Agu 2025", "17 Agu 2025, 07.00"},
        {QDate(2025, 8, 17), "17 Agu 2025 07:00 WIB", "17 Agu 2025", "17 Agu 2025, 07.00"},
        {u"2025-02-30"_s, "-", "-", "-"},
        {u"bukan tanggal"_s, "-", "-", "-"},
        {QVariant(), "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.value.toString()));
        EXPECT_EQ(u8(format_local_datetime(c.value)), c.datetime);
        EXPECT_EQ(u8(format_local_date(c.value)), c.date);
        EXPECT_EQ(u8(indonesia_date(c.value)), c.date);
        EXPECT_EQ(u8(indonesia_datetime(c.value)), c.indonesian);
    }
}

TEST(LocalDisplay, UsesTheIndonesianMonthAbbreviations) {
    // Expected abbreviations are indexed by month - 1.
    const char* expected[] = {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun",
                              "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(u8(format_local_date(QDate(2025, month, 9))),
                  "09 " + std::string(expected[month - 1]) + " 2025");
    }
}

TEST(LocalDay, BoundsAreLocalMidnightsInUtcAndHalfOpen) {
    // For local 5 May, the day starts at 17:00 UTC on 4 May and ends at the next local midnight.
    // The start is inside the day and the end is outside.
    const auto [start, end] = local_day_utc_range(QDate(2025, 5, 5));
    EXPECT_EQ(u8(start), "2025-05-04 17:00:00");
    EXPECT_EQ(u8(end), "2025-05-05 17:00:00");

    // Stored text compares chronologically, so membership is a pair of text comparisons.
    struct Case {
        const char* stored;
        bool in_day;
    };
    for (const Case& c : {Case{"2025-05-04 16:59:59", false}, Case{"2025-05-04 17:00:00", true},
                          Case{"2025-05-05 16:59:59", true}, Case{"2025-05-05 17:00:00", false}}) {
        const QString stored = QString::fromLatin1(c.stored);
        // Plain string comparison orders these values correctly because the stored form is
        // fixed-width and year first.
        EXPECT_EQ(stored >= start && stored < end, c.in_day) << c.stored;
        // local_date_of must agree with the text range at both edges of the day.
        EXPECT_EQ(local_date_of(*parse_db_datetime(stored)) == QDate(2025, 5, 5), c.in_day) << c.stored;
    }
}

TEST(LocalDay, TodayAndNowComeFromThePinnedClock) {
    {
        PinnedClock clock(utc(2025, 5, 4, 17, 0, 0));
        EXPECT_EQ(u8(utc_now_string()), "2025-05-04 17:00:00");
        EXPECT_EQ(utc_now(), utc(2025, 5, 4, 17, 0, 0));
        EXPECT_EQ(now_local().offsetFromUtc(), 7 * 3600);
        EXPECT_EQ(now_local().date(), QDate(2025, 5, 5));
        EXPECT_EQ(local_day_utc_range(), local_day_utc_range(QDate(2025, 5, 5)));
        // local_date_key gives the local date as yyyyMMdd, so 17:00 UTC on 4 May gives the 5 May
        // key.
        EXPECT_EQ(u8(local_date_key(utc_now())), "20250505");
    }
    // One second before the boundary it is still 4 May locally, so today's range starts at 17:00
    // UTC on 3 May.
    PinnedClock clock(utc(2025, 5, 4, 16, 59, 59));
    EXPECT_EQ(u8(local_day_utc_range().first), "2025-05-03 17:00:00");
    EXPECT_EQ(u8(local_date_key(utc_now())), "20250504");
}

TEST(StoredForm, WritesUtcAndRefusesInvalidValues) {
    // The value is converted to UTC and its 999 ms are dropped rather than rounded up.
    EXPECT_EQ(u8(to_db_string(QDateTime(QDate(2025, 5, 5), QTime(0, 0, 0, 999), Qt::OffsetFromUTC, 25200))),
              "2025-05-04 17:00:00");
    // The year is zero-padded to four digits.
    EXPECT_EQ(u8(to_db_string(utc(9, 1, 2, 3, 4, 5))), "0009-01-02 03:04:05");
    // An invalid QDateTime throws RuntimeError instead of producing text.
    EXPECT_THROW(to_db_string(QDateTime()), RuntimeError);
}

// The computer's zone must never leak into stored or shown times.
class ForeignComputerZone : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both whether TZ was set and its value are saved, so TearDown can tell unset from empty
        // and restore the exact prior state.
        had_tz_ = qEnvironmentVariableIsSet("TZ");
        saved_tz_ = qgetenv("TZ");
        // New York rules spelled out in POSIX form, so the test needs no zone database.
        qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0");
        // tzset makes the C library reread TZ, so the new zone takes effect within this process.
        tzset();
    }
    void TearDown() override {
        if (had_tz_) {
            qputenv("TZ", saved_tz_);
        } else {
            qunsetenv("TZ");
        }
        // Re-running tzset after restoring TZ keeps the foreign zone from affecting later tests.
        tzset();
    }

  private:
    bool had_tz_ = false;
    QByteArray saved_tz_;
};

TEST_F(ForeignComputerZone, ShopZoneStaysUtcPlusSeven) {
    const QDateTime boundary = utc(2025, 5, 4, 17, 0, 0);
    // Precondition: the process really runs in New York time now (EDT, UTC-4, in May).
    ASSERT_EQ(boundary.toLocalTime().offsetFromUtc(), -4 * 3600);

    PinnedClock clock(boundary);
    EXPECT_EQ(u8(format_local_datetime(u"2025-05-04 17:00:00"_s)), "05 Mei 2025 00:00 WIB");
    EXPECT_EQ(u8(indonesia_datetime(u"2025-05-04 16:59:59"_s)), "04 Mei 2025, 23.59");
    EXPECT_EQ(now_local().offsetFromUtc(), 7 * 3600);
    EXPECT_EQ(u8(local_day_utc_range().first), "2025-05-04 17:00:00");
    EXPECT_EQ(u8(local_day_utc_range().second), "2025-05-05 17:00:00");
    // A value without a zone is read as UTC, not as New York time.
    const QDateTime naive(QDate(2025, 5, 4), QTime(17, 0), Qt::LocalTime);
    EXPECT_EQ(u8(to_db_string(naive)), "2025-05-04 17:00:00");
    // A naive 17:00 read as UTC falls on 5 May in UTC+7, whereas New York time would still be 4
    // May.
    EXPECT_EQ(local_date_of(naive), QDate(2025, 5, 5));
    EXPECT_EQ(u8(utc_now_string()), "2025-05-04 17:00:00");
}

}  // namespace
}  // namespace talvor
