#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>
#include <QtTest/QTest>

#include "access/permission_service.h"
#include "services/data_check_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/settings/data_check_section.h"
#include "ui/pages/settings_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class DataCheckTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    DataCheckTest() {
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin(u"pemilik"_s));
    }
    ~DataCheckTest() override { SessionRegistry::clear(); }

    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    UserRef admin_;
    ScopedDialogResponder responder_;
};

TEST_F(DataCheckTest, ShowsAgreementAndThenAStockChangedBehindTheLedgersBack) {
    const talvor::testing::ProductBuilder products(admin_);
    products.add(u"Gula Pasir"_s, 15000, 12000, 10);
    const Product planted = products.add(u"Beras 5 kg"_s, 70000, 60000, 8);

    SettingsPage page(PageContext{admin_, nullptr});
    page.load_page_data();
    page.open_section(u"Backup & Restore"_s);
    auto* section = page.findChild<DataCheckSection*>();
    ASSERT_NE(section, nullptr);
    QTest::mouseClick(section->check_button(), Qt::LeftButton);
    EXPECT_TRUE(section->result_label()->text().startsWith(u"Tidak ada selisih"_s))
        << section->result_label()->text().toStdString();
    EXPECT_TRUE(section->table()->isHidden());

    db_.cursor().execute(u"UPDATE products SET stock = 11 WHERE id = ?"_s, {QVariant::fromValue(planted.id)});
    ASSERT_TRUE(section->run_check());
    EXPECT_EQ(section->result_label()->text(), u"Ditemukan 1 selisih antara data dan catatannya:"_s);
    EXPECT_FALSE(section->table()->isHidden());
    const QAbstractItemModel& model = *section->table()->model();
    ASSERT_EQ(model.rowCount(), 1);
    const auto cell = [&model](int column) { return model.index(0, column).data().toString(); };
    EXPECT_EQ(cell(0), u"Stok produk"_s);
    EXPECT_EQ(cell(1), u"Produk #"_s + QString::number(planted.id));
    EXPECT_EQ(cell(2), u"8"_s);
    EXPECT_EQ(cell(3), u"11"_s);
    EXPECT_TRUE(section->check_button()->isEnabled());
    EXPECT_EQ(section->check_button()->text(), u"Periksa Data"_s);
    EXPECT_EQ(responder_.count(), 0);
}

TEST_F(DataCheckTest, OnlyAnAdministratorMayRunTheCheck) {
    const UserRef cashier = talvor::testing::session_for(users_.kasir(u"kasir1"_s));
    EXPECT_EQ(talvor::testing::refusal_message([&] { DataCheckService(cashier).check_ledgers(); }),
              PermissionService::kDeniedMessage);
    EXPECT_TRUE(DataCheckService(admin_).check_ledgers().empty());
    // A cashier's page builds no check at all.
    SettingsPage page(PageContext{cashier, nullptr});
    EXPECT_EQ(page.findChild<DataCheckSection*>(), nullptr);
}

}  // namespace
}  // namespace talvor::ui
