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

TEST_F(RupiahLimitTest, ACommaNeverAddsItsDigitsToTheAmount) {
    // The comma is the decimal mark of a whole-rupiah amount: zeros after it are taken, other digits refused.
    struct Typed {
        QString keys;
        QString shown;
        Rupiah value;
    };
    for (const Typed& t : {Typed{u"8500,50"_s, u"8.500,0"_s, 8500}, Typed{u"8500,00"_s, u"8.500,00"_s, 8500},
                           Typed{u",5"_s, u"0,"_s, 0}, Typed{u"12,3,4"_s, u"12,"_s, 12}}) {
        SCOPED_TRACE(t.keys.toStdString());
        RupiahLineEdit edit;
        QTest::keyClicks(&edit, t.keys);
        EXPECT_EQ(edit.text(), t.shown);
        EXPECT_EQ(edit.value(), t.value);
    }

    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Pasted {
        QString text;
        Rupiah value;  // 1500, the amount before, when refused
    };
    // Pasted text is read as a written number: grouping in either style, and a fraction refused.
    for (const Pasted& p :
         {Pasted{u"8.500,00"_s, 8500}, Pasted{u"8500,5"_s, 1500}, Pasted{u"1,2,0"_s, 1500},
          Pasted{u"Rp 12.000,-"_s, 12000}, Pasted{u"8500.50"_s, 1500}, Pasted{u"8500.00"_s, 8500},
          Pasted{u"2,500"_s, 2500}, Pasted{u"12.5"_s, 1500}, Pasted{u"-2.000"_s, 1500},
          Pasted{u"12.500.000"_s, 12'500'000}, Pasted{u"dua ribu"_s, 1500}}) {
        SCOPED_TRACE(p.text.toStdString());
        RupiahLineEdit edit;
        edit.set_value(1500);
        clipboard->setText(p.text);
        edit.selectAll();
        QTest::keySequence(&edit, QKeySequence::Paste);
        EXPECT_EQ(edit.value(), p.value);
    }
}

}  // namespace
}  // namespace talvor::ui
