#include <gtest/gtest.h>

#include <QProcess>

#include "support/crash_rounds.h"
#include "support/return_fixtures.h"

using namespace Qt::Literals::StringLiterals;

// A writer of returns killed at arbitrary instants leaves only whole returns behind: stock, points,
// debts and cash still add up, and a return retried with the key of the interrupted one books once.
namespace talvor::testing {
namespace {

QString writer_path() {
#ifdef RETURN_CRASH_WRITER
    return QString::fromUtf8(RETURN_CRASH_WRITER);
#else
    return qEnvironmentVariable("RETURN_CRASH_WRITER");
#endif
}

TEST_F(ReturnTest, KilledReturnWritersLeaveWholeReturnsAndRetriesBookOnce) {
    const QString program = writer_path();
    ASSERT_FALSE(program.isEmpty());
    open_shift(admin_);
    // Sales of 600.000 with 60.000 on debt: the first returns of each only reduce its debt, the later
    // ones refund cash. Twenty units a line, as the writer counts them.
    const Product gula = products_.add(u"Gula"_s, 20000, 15000, 10000);
    const Product kopi = products_.add(u"Kopi"_s, 10000, 8000, 10000);
    const std::int64_t member_id = member_with_points(u"Sari"_s, 100000);
    QStringList sales;
    // Enough that a fast machine's writers do not use them up before the last kill.
    for (int i = 0; i < 120; ++i) {
        CheckoutPayment payment = cash(540000);
        payment.customer_name = u"Bu Ani"_s;
        payment.payments = std::vector<PaymentRow>{{u"Cash"_s, 540000, std::nullopt}, {u"Hutang"_s, 60000, std::nullopt}};
        if (i % 2 == 0) {
            payment.member = member(member_id);
            payment.redeemed_points = QVariant::fromValue<qint64>(1000);
            payment.payments = std::vector<PaymentRow>{{u"Cash"_s, 539000, std::nullopt},
                                                       {u"Hutang"_s, 60000, std::nullopt}};
            payment.cash = QVariant::fromValue<qint64>(539000);
        }
        const std::int64_t sale = sell(admin_, {{gula, 20}, {kopi, 20}}, payment);
        ASSERT_GT(sale, 0);
        sales << QString::number(sale);
    }

    const CrashRounds rounds = run_crash_rounds(program, [&](std::int64_t first) {
        return QStringList{db_.path(), QString::number(admin_user_.id), admin_user_.username,
                           QString::number(first)} +
               sales;
    });
    const std::int64_t last_attempt = rounds.last_attempt;
    const bool exhausted = rounds.exhausted;
    EXPECT_GE(rounds.killed, 10);
    ASSERT_FALSE(rounds.reported.empty());
    // Enough sales that the writers never ran out: the last attempt is retried below.
    EXPECT_FALSE(exhausted);

    EXPECT_EQ(db_.cursor().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    EXPECT_EQ(db_.cursor().execute(u"PRAGMA foreign_key_check"_s).fetchall().size(), 0u);
    const std::vector<LedgerDisagreement> disagreements = ledger_disagreements();
    EXPECT_TRUE(disagreements.empty())
        << (disagreements.empty() ? std::string() : disagreements[0].text.toStdString());
    // The returns reached every ledger: debts, cash refunds and points.
    EXPECT_GT(scalar(u"SELECT COUNT(*) FROM returns WHERE debt_reduction_amount > 0"_s), 0);
    EXPECT_GT(scalar(u"SELECT COUNT(*) FROM cash_movements WHERE movement_type = 'RETURN_CASH'"_s), 0);
    EXPECT_GT(scalar(u"SELECT COUNT(*) FROM return_point_summaries"_s), 0);
    // One return per key, each of one unit.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM returns"_s),
              scalar(u"SELECT COUNT(DISTINCT substr(request_key, 1, instr(request_key, ':RETURN:'))) "
                     u"FROM inventory_movements WHERE movement_type = 'RETURN_IN'"_s));
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM returns"_s), scalar(u"SELECT COALESCE(SUM(qty), 0) FROM return_items"_s));

    // Whatever was cut off, retried by hand: replayed if it got committed, else booked once.
    if (!exhausted) {
        const std::int64_t committed = scalar(
            u"SELECT COALESCE(MAX(reference_id), 0) FROM inventory_movements WHERE request_key LIKE ?"_s,
            {u"retur:%1:RETURN:%"_s.arg(last_attempt)});
        const std::int64_t before = scalar(u"SELECT COUNT(*) FROM returns"_s);
        QProcess writer;
        writer.start(program, QStringList{db_.path(), QString::number(admin_user_.id), admin_user_.username,
                                          QString::number(last_attempt)} +
                                  sales);
        ASSERT_TRUE(writer.waitForStarted(5000));
        bool first_line_seen = false;
        while (!first_line_seen && writer.waitForReadyRead(5000)) {
            while (writer.canReadLine()) {
                const QList<QByteArray> words = writer.readLine().trimmed().split(' ');
                if (words.value(0) == "done" && words.value(1).toLongLong() == last_attempt) {
                    EXPECT_EQ(words.value(3) == "1", committed != 0);
                    if (committed != 0) {
                        EXPECT_EQ(words.value(2).toLongLong(), committed);
                    }
                    first_line_seen = true;
                }
            }
        }
        writer.kill();
        writer.waitForFinished(5000);
        EXPECT_TRUE(first_line_seen);
        EXPECT_GE(scalar(u"SELECT COUNT(*) FROM returns"_s), before + (committed != 0 ? 0 : 1));
        EXPECT_TRUE(ledger_disagreements().empty());
    }
}

}  // namespace
}  // namespace talvor::testing
