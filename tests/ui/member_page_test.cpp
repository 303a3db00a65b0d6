/*
 * Checks the member list page and the member form against a test database. The fixture opens an
 * admin session and inserts members through MemberService. It then builds, shows and loads a
 * MemberPage and reads the visible names back from the table's model. Prompts are answered by a
 * ScopedDialogResponder, which records each request and replies from its queue of answers.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <set>

#include "services/member_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/member_dialog.h"
#include "ui/pages/members/member_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/summary_card.h"
#include "models/member_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// ApplicationFirst is a base class, so it is built before every member, including the database and
// the page, and is destroyed after them.
class MemberPageTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    // Clearing the registry first means a session left over from an earlier test is never picked
    // up. Every service and page below runs as this admin.
    MemberPageTest() {
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin());
    }
    // The page goes first, then pending deferred deletions are delivered, and only then are
    // sessions cleared. This way nothing the page queued with deleteLater is still waiting when
    // the session and the database go.
    ~MemberPageTest() override {
        page_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionRegistry::clear();
    }

    std::int64_t add(const QString& name, const QString& phone, bool active = true) {
        MemberFields fields;
        fields.name = name;
        fields.phone = phone;
        fields.is_active = active;
        return MemberService(admin_).insert(fields);
    }

    // Any earlier page is replaced. The page is shown at a fixed size before load_page_data, so
    // visibility checks see a laid-out window.
    MemberPage& open_page() {
        page_ = std::make_unique<MemberPage>(PageContext{admin_, nullptr});
        page_->resize(1280, 720);
        page_->show();
        page_->load_page_data();
        return *page_;
    }

    // A set makes the check ignore row order. Two members with the same name would count once.
    std::set<QString> shown_names() const {
        std::set<QString> names;
        const MemberTableModel& model = *page_->table()->member_model();
        for (int row = 0; row < model.rowCount(); ++row)
            names.insert(model.member_at(row)->name);
        return names;
    }

    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    UserRef admin_;
    std::unique_ptr<MemberPage> page_;
};

TEST_F(MemberPageTest, SearchAndStatusNarrowTheListTogether) {
    add(u"Sari Wulandari"_s, u"081111"_s);
    add(u"Sari Lestari"_s, u"082222"_s, false);
    add(u"Budi"_s, u"083333"_s, false);
    add(u"Rina 50%"_s, {});
    MemberPage& page = open_page();
    EXPECT_EQ(shown_names().size(), 4U);
    const auto* card = talvor::testing::named_child<SummaryCard>(page, u"memberActiveCard"_s);
    ASSERT_NE(card, nullptr);
    // The card is expected to show 2 because only the first and fourth members were added as
    // active.
    EXPECT_EQ(talvor::testing::named_child<QLabel>(*card, u"SummaryValue"_s)->text(), u"2"_s);

    struct Case {
        QString search;
        int status;
        std::set<QString> names;
    };
    // Status index 0 shows everyone, 1 only active members and 2 only inactive ones. Search
    // matches names regardless of case, and also matches phones, so "083" finds the third member.
    // With "%" and status 1, the active members are the first and fourth, and only the fourth
    // contains a percent sign, so "%" matches itself rather than acting as a wildcard.
    const Case cases[] = {
        {u"sari"_s, 2, {u"Sari Lestari"_s}},
        {u"sari"_s, 1, {u"Sari Wulandari"_s}},
        {u"sari"_s, 0, {u"Sari Wulandari"_s, u"Sari Lestari"_s}},
        {{}, 2, {u"Sari Lestari"_s, u"Budi"_s}},
        {u"083"_s, 0, {u"Budi"_s}},
        {u"50%"_s, 0, {u"Rina 50%"_s}},  // the percent sign is literal
        {u"%"_s, 1, {u"Rina 50%"_s}},
        {u"tidak ada"_s, 0, {}},
    };
    // The cases run in order on one page, and each case overwrites both inputs. apply_search is
    // called after both are set, so each case checks the two filters working together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString() + " / " + std::to_string(c.status));
        page.status_combo()->setCurrentIndex(c.status);
        talvor::testing::retype(page, u"memberSearchEdit"_s, c.search);
        page.apply_search();
        EXPECT_EQ(shown_names(), c.names);
    }
}

// A new member has no points and no ledger activity, so the ledger drawer's third row holds the
// empty-history line. The toggle raises exactly one confirmation, and the queued Yes lets it
// through. After that, the stored member, the selection label and the button text all show the
// inactive state.
TEST_F(MemberPageTest, SelectionBarDrawersAndDeactivation) {
    const std::int64_t id = add(u"Sari"_s, u"0812"_s);
    MemberPage& page = open_page();
    ASSERT_TRUE(page.table()->select_member(id));
    EXPECT_EQ(page.selection_label()->text(), u"Sari · Poin 0 · Aktif"_s);

    talvor::testing::named_child<QPushButton>(page, u"memberLedgerButton"_s)->click();
    ASSERT_TRUE(page.detail_drawer()->isVisible());
    const DetailDrawer::Rows ledger = page.detail_drawer()->rows();
    ASSERT_EQ(ledger.size(), 3U);
    EXPECT_EQ(ledger[2].second, u"Belum ada aktivitas poin."_s);

    talvor::testing::named_child<QPushButton>(page, u"memberDetailButton"_s)->click();
    const DetailDrawer::Rows detail = page.detail_drawer()->rows();
    EXPECT_EQ(detail[4], std::make_pair(u"Barcode"_s, MemberModel::generate_barcode(id)));

    ScopedDialogResponder responder({DialogAnswer::standard(QMessageBox::Yes)});
    QPushButton* toggle = talvor::testing::named_child<QPushButton>(page, u"memberToggleButton"_s);
    toggle->click();
    ASSERT_EQ(responder.requests().size(), 1U);
    EXPECT_EQ(responder.last().title, u"Status Member"_s);
    EXPECT_EQ(responder.last().text, u"Yakin ingin nonaktifkan member Sari?"_s);
    EXPECT_FALSE(MemberService(admin_).get_by_id(id)->is_active);
    EXPECT_EQ(page.selection_label()->text(), u"Sari · Poin 0 · Nonaktif"_s);
    EXPECT_EQ(toggle->text(), u"Aktifkan"_s);
}

// With nothing selected, the first Down selects the top row, and that row is the member added
// last, so the list runs newest first. Tab key navigation is off, so Tab moves focus out of the
// table instead of between cells.
TEST_F(MemberPageTest, TheKeyboardSelectsTheFirstRowAndTabLeavesTheList) {
    add(u"Lama"_s, {});
    add(u"Baru"_s, {});
    MemberPage& page = open_page();
    MemberTable& table = *page.table();
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Down);
    ASSERT_NE(table.selected_member(), nullptr);
    EXPECT_EQ(table.selected_member()->name, u"Baru"_s);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.selected_member()->name, u"Lama"_s);
    EXPECT_FALSE(table.tabKeyNavigation());
}

// Spaces around the name are trimmed on save. A phone containing letters raises one warning and
// writes nothing. The same dialog then saves once the phone has only a plus, digits, spaces and a
// hyphen, and the barcode is generated from the new id.
TEST_F(MemberPageTest, FormRefusesBadPhoneAndSavesANewMemberWithAGeneratedCode) {
    MemberService service(admin_);
    MemberDialog dialog(service);
    talvor::testing::retype(dialog, u"memberNameEdit"_s, u"  Dewi  "_s);
    talvor::testing::retype(dialog, u"memberPhoneEdit"_s, u"0812-abc"_s);
    ScopedDialogResponder responder;
    talvor::testing::named_child<QPushButton>(dialog, u"memberSaveButton"_s)->click();
    ASSERT_EQ(responder.requests().size(), 1U);
    EXPECT_EQ(responder.last().title, u"Peringatan"_s);
    EXPECT_EQ(responder.last().text, MemberDialog::kPhoneMessage);
    EXPECT_TRUE(service.get_all().empty());

    talvor::testing::retype(dialog, u"memberPhoneEdit"_s, u"+62 812-3456"_s);
    talvor::testing::named_child<QPushButton>(dialog, u"memberSaveButton"_s)->click();
    ASSERT_TRUE(dialog.saved_id().has_value());
    const Member saved = service.get_by_id(*dialog.saved_id()).value();
    EXPECT_EQ(saved.name, u"Dewi"_s);
    EXPECT_EQ(saved.barcode, MemberModel::generate_barcode(saved.id));
}

// An empty phone passes, so the number is optional. A plus is allowed only as the first character
// and must be followed by digits. A lone "+", separators without digits, letters and parentheses
// all fail.
TEST(MemberDialogPhone, AcceptsDigitsWithSpacesHyphensAndALeadingPlus) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},        {"0812 3456-789", true}, {"+62812", true}, {"+", false},
        {"62+812", false}, {"0812a", false},        {" - ", false},   {"(0812)", false},
    };
    for (const auto& [phone, valid] : cases)
        EXPECT_EQ(MemberDialog::phone_is_valid(QString::fromUtf8(phone)), valid) << phone;
}

}  // namespace
}  // namespace talvor::ui
