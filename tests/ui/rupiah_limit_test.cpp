#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "support/ui_application.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class RupiahLimitTest : public ::testing::Test, private testing::ApplicationFirst {};

TEST_F(RupiahLimitTest, TypingStopsAtTheLargestAmount) {
    struct Case {
        QString typed;
        QString shown;
        Rupiah value;
    };
    const Case cases[] = {
        {u"999999999999999"_s, u"999.999.999.999.999"_s, kMaxRupiahAmount},
        // The digit that would pass the limit is refused, whatever comes after it.
        {u"9999999999999999999"_s, u"999.999.999.999.999"_s, kMaxRupiahAmount},
        {u"10000000000000001"_s, u"100.000.000.000.000"_s, 100'000'000'000'000},
        {u"123456789012345678901234"_s, u"123.456.789.012.345"_s, 123'456'789'012'345},
        // Leading zeros carry no value and do not count.
        {u"0000012345678901234567"_s, u"123.456.789.012.345"_s, 123'456'789'012'345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        RupiahLineEdit edit;
        QSignalSpy spy(&edit, &RupiahLineEdit::valueChanged);
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.shown);
        EXPECT_EQ(edit.value(), c.value);
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_EQ(spy.last().at(0).toLongLong(), c.value);
    }
}

TEST_F(RupiahLimitTest, ARefusedKeystrokeLeavesTextCaretAndValueAlone) {
    RupiahLineEdit edit;
    edit.set_value(kMaxRupiahAmount);
    edit.setCursorPosition(3);  // after "999"
    QSignalSpy spy(&edit, &RupiahLineEdit::valueChanged);
    QTest::keyClicks(&edit, u"1"_s);
    EXPECT_EQ(edit.text(), u"999.999.999.999.999"_s);
    EXPECT_EQ(edit.cursorPosition(), 3);
    EXPECT_TRUE(spy.isEmpty());

    // Replacing the whole amount is an ordinary edit.
    edit.selectAll();
    QTest::keyClicks(&edit, u"5"_s);
    EXPECT_EQ(edit.text(), u"5"_s);
    EXPECT_EQ(edit.value(), 5);
}

TEST_F(RupiahLimitTest, APastedAmountBeyondTheLimitIsRefusedWhole) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    RupiahLineEdit edit;
    edit.set_value(1500);

    clipboard->setText(u"12345678901234567890"_s);
    edit.selectAll();
    edit.paste();
    EXPECT_EQ(edit.text(), u"1.500"_s);
    EXPECT_EQ(edit.value(), 1500);

    clipboard->setText(u"Rp 1.500.000"_s);
    edit.selectAll();
    edit.paste();
    EXPECT_EQ(edit.text(), u"1.500.000"_s);
    EXPECT_EQ(edit.value(), 1'500'000);

    // Set in code past the limit, the field keeps its amount too.
    edit.set_value(kMaxRupiahAmount + 1);
    EXPECT_EQ(edit.text(), u"1.500.000"_s);
    edit.set_value(kMaxRupiahAmount);
    EXPECT_EQ(edit.value(), kMaxRupiahAmount);
}

}  // namespace
}  // namespace talvor::ui
