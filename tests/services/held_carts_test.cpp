/*
 * Tests the held-cart service against a shop fixture. Creating a hold stores snapshots of the
 * priced cart lines, the member, the customer name and the manual discount. Resuming hands these
 * back through a load callback and marks the hold RESUMED, and cancelling needs a reason.
 * HeldCartsTest wraps resume so each snapshot given to the load callback is kept in loaded_ and
 * each rollback call is counted, which lets a test check that a refused resume loads nothing or
 * undoes its load. Other tests cover labels, input refusals, ownership by user and open shift, and
 * the rule that a shift cannot close while holds remain.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "access/permission_service.h"
#include "models/held_cart_model.h"
#include "services/member_service.h"
#include "services/product_service.h"
#include "services/shift_service.h"
#include "support/held_cart_shop.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Every field of a cart line that the page, the pricing layers or checkout read.
void expect_same_line(const CartItem& held, const CartItem& resumed) {
// Compares one field of the resumed line with the held line and, on failure, prints the product
// name and the field's own spelling (via #field), so a mismatch names both the line and the field.
#define TALVOR_SAME(field) EXPECT_EQ(resumed.field, held.field) << held.name.toStdString() << ": " #field
    TALVOR_SAME(id);
    TALVOR_SAME(name);
    TALVOR_SAME(base_unit);
    TALVOR_SAME(pack_unit);
    TALVOR_SAME(pack_qty);
    TALVOR_SAME(sale_unit);
    TALVOR_SAME(unit_multiplier);
    TALVOR_SAME(qty);
    TALVOR_SAME(qty_base);
    TALVOR_SAME(stock);
    TALVOR_SAME(price);
    TALVOR_SAME(regular_price);
    TALVOR_SAME(unit_price);
    TALVOR_SAME(member_price_applied);
    TALVOR_SAME(member_price_rule_id);
    TALVOR_SAME(member_price_member_id);
    TALVOR_SAME(member_price_unit);
    TALVOR_SAME(member_price_policy_version);
    TALVOR_SAME(unit_member_saving);
    TALVOR_SAME(promotion_policy_version);
    TALVOR_SAME(promotion_rule_id);
    TALVOR_SAME(promo_code);
    TALVOR_SAME(promo_name);
    TALVOR_SAME(promo_customer_scope);
    TALVOR_SAME(promo_priority);
    TALVOR_SAME(promo_discount_mode);
    TALVOR_SAME(promo_requested_value);
    TALVOR_SAME(promo_minimum_qty);
    TALVOR_SAME(effective_unit_price_before_promo);
    TALVOR_SAME(unit_promo_discount);
    TALVOR_SAME(total_promo_discount);
    TALVOR_SAME(price_after_promo);
    TALVOR_SAME(unit_price_after_promo);
#undef TALVOR_SAME
}

// Adds a recording resume and readers of the audit trail to the shop fixture; loaded_ and
// rollbacks_ start empty and zero for each test.
class HeldCartsTest : public ::testing::Test, protected HeldCartShop {
  protected:
    // Resumes through the service, keeping what the page's actions saw.
    HeldCartResume resume(std::int64_t hold_id, const UserRef& user = {}) {
        // An empty UserRef falls back to kasir_, the owner of the holds made by holds() without a
        // user. The load callback copies each snapshot into loaded_, and the rollback callback
        // only counts.
        return holds(user ? user : kasir_)
            .resume_hold(
                hold_id, [this](const HeldCartResume& snapshot) { loaded_.push_back(snapshot); },
                [this] { ++rollbacks_; });
    }
    // Reads the JSON new_value of the audit row that the given action wrote for this hold;
    // record_id is matched as the hold id in text.
    QJsonObject audit_value(const QString& action, std::int64_t hold_id) {
        return QJsonDocument::fromJson(db_.cursor()
                                           .scalar(u"SELECT new_value FROM audit_logs WHERE action = ? AND "
                                                   u"module = 'hold' AND record_type = 'held_cart' AND "
                                                   u"record_id = ?"_s,
                                                   {action, QString::number(hold_id)})
                                           .toString()
                                           .toUtf8())
            .object();
    }
    // Counts rows of the action across all modules, so a test can prove a refused resume wrote no
    // audit row.
    std::int64_t audit_count(const QString& action) {
        return scalar(u"SELECT COUNT(*) FROM audit_logs WHERE action = ?"_s, {action});
    }
    // Two kopi in pcs, for tests where the cart's content does not matter.
    CartItems two_kopi() const { return {line(kopi_, u"pcs"_s, 2)}; }

    std::vector<HeldCartResume> loaded_;
    int rollbacks_ = 0;
};

TEST_F(HeldCartsTest, ResumeGivesBackEveryLineMemberCustomerAndDiscountAsHeld) {
    // Pricing rules come first so that priced() applies the member price and the promotion, with
    // sari_ as the member.
    add_pricing_rules();
    const CartItems cart =
        priced({line(teh_, u"pcs"_s, 4), line(teh_, u"dus"_s, 1), line(kopi_, u"pcs"_s, 3)}, sari_);
    // The fixture is only a fixture if every pricing layer left its mark on it.
    ASSERT_TRUE(cart[0].member_price_applied);
    // Teh pcs at its member price: 2,500 against a regular 3,000, which is a saving of 500 per
    // unit.
    ASSERT_EQ(cart[0].price, 2500);
    ASSERT_TRUE(cart[1].promotion_rule_id.has_value());
    // The dus line at 33,000 less a promotion of 3,300.
    ASSERT_EQ(cart[1].price_after_promo, 29700);
    const ManualDiscountRequest discount{u"NOMINAL"_s, 1700, u"Pelanggan tetap"_s};

    const HeldCartRecord held = holds().create_hold(cart, u"Bu Sari"_s, sari_, u" Ibu Sari "_s, discount);
    // 4 × 2,500 + 29,700 + 3 × 5,000 = 54,700, less 1,700.
    EXPECT_EQ(held.total_snapshot, 53000);
    // Items are counted in base units: 4 pcs, one dus of 12, and 3 pcs make 19.
    EXPECT_EQ(held.total_item_snapshot, 4 + 12 + 3);
    ASSERT_EQ(held.items.size(), 3u);
    // The snapshot keeps the dus's price before the promotion; the 3,300 is held separately.
    EXPECT_EQ(held.items[1].unit_price_snapshot, 33000);
    EXPECT_EQ(held.items[1].subtotal_snapshot, 33000);
    ASSERT_TRUE(held.discount);
    EXPECT_EQ(held.discount->resolved_discount_amount, 1700);
    const QJsonObject created = audit_value(u"HOLD_CREATE"_s, held.id);
    // Catalogue prices: 12,000 + 33,000 + 15,000 = 60,000. Less member saving 2,000 and promotion
    // 3,300 gives 54,700, and less 1,700 manual gives the 53,000 total.
    EXPECT_EQ(created[u"catalog_subtotal"_s].toInteger(), 4 * 3000 + 33000 + 3 * 5000);
    EXPECT_EQ(created[u"member_saving"_s].toInteger(), 4 * 500);
    EXPECT_EQ(created[u"promotion_discount"_s].toInteger(), 3300);
    EXPECT_EQ(created[u"manual_discount"_s].toInteger(), 1700);
    EXPECT_EQ(created[u"item_types"_s].toInteger(), 3);

    const HeldCartResume resumed = resume(held.id);
    // One resume calls the load callback exactly once.
    ASSERT_EQ(loaded_.size(), 1u);
    ASSERT_EQ(resumed.cart_items.size(), cart.size());
    for (std::size_t i = 0; i < cart.size(); ++i) {
        // The returned value and the snapshot the callback saw must both match the cart as held,
        // field by field.
        expect_same_line(cart[i], resumed.cart_items[i]);
        expect_same_line(cart[i], loaded_[0].cart_items[i]);
    }
    ASSERT_TRUE(resumed.member);
    EXPECT_EQ(resumed.member->id, sari_.id);
    // The customer name comes back trimmed; the label "Bu Sari" is a separate field.
    EXPECT_EQ(resumed.customer_name, u"Ibu Sari"_s);
    ASSERT_TRUE(resumed.discount);
    EXPECT_EQ(resumed.discount->discount_mode, discount.discount_mode);
    EXPECT_EQ(resumed.discount->requested_value, discount.requested_value);
    EXPECT_EQ(resumed.discount->reason, discount.reason);
    // The status is checked on the returned record and in the database.
    EXPECT_EQ(resumed.hold.status, u"RESUMED"_s);
    EXPECT_EQ(status_of(held.id), u"RESUMED"_s);
    EXPECT_EQ(rollbacks_, 0);
    EXPECT_EQ(audit_value(u"HOLD_RESUME"_s, held.id)[u"total_snapshot"_s].toInteger(), 53000);
    // A resumed hold is final.
    EXPECT_EQ(refusal_message<ValueError>([&] { resume(held.id); }), HeldCartModel::kNotResumableMessage);
}

TEST_F(HeldCartsTest, AHoldWithoutMemberOrDiscountComesBackWithoutThem) {
    // Without a member and without a discount, resume must give back neither, and an empty
    // customer name.
    const CartItems cart = priced(two_kopi(), std::nullopt);
    const HeldCartRecord held = holds().create_hold(cart);
    const HeldCartResume resumed = resume(held.id);
    expect_same_line(cart[0], resumed.cart_items[0]);
    EXPECT_FALSE(resumed.member);
    EXPECT_FALSE(resumed.discount);
    EXPECT_EQ(resumed.customer_name, QString());
    // No member price snapshot rows are written when no line used a member price.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM held_cart_item_member_price_snapshots"_s), 0);
}

TEST_F(HeldCartsTest, ADiscountOfTheWholeSubtotalHoldsATotalOfZero) {
    // A 10000 PERCENT request takes the whole subtotal of two kopi, and the resulting zero total
    // is stored and listed rather than refused.
    const HeldCartRecord held = holds().create_hold(two_kopi(), {}, std::nullopt, {},
                                                    ManualDiscountRequest{u"PERCENT"_s, 10000, u"Hadiah"_s});
    EXPECT_EQ(held.total_snapshot, 0);
    EXPECT_EQ(scalar(u"SELECT total_snapshot FROM held_carts WHERE id = ?"_s, {QVariant::fromValue(held.id)}),
              0);
    const std::vector<ActiveHeldCart> rows = holds().list_active();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].display_total_snapshot, 0);
}

TEST_F(HeldCartsTest, LabelsAreAutomaticOrNamedAndUniquePerShiftWithoutRegardToCase) {
    const HeldCartService service = holds();
    // The first automatic label of the shift is numbered #001.
    EXPECT_EQ(service.create_hold(two_kopi()).label, u"Antrean #001"_s);
    // A named label is trimmed before it is stored and compared.
    const HeldCartRecord named = service.create_hold(two_kopi(), u"  Meja 4 "_s);
    EXPECT_EQ(named.label, u"Meja 4"_s);
    // Labels clash without regard to case.
    EXPECT_EQ(refusal_message<ValueError>([&] { service.create_hold(two_kopi(), u"MEJA 4"_s); }),
              HeldCartModel::kLabelTakenMessage);
    // The count of holds made so far starts the search; a label already taken is stepped over.
    service.create_hold(two_kopi(), u"antrean #003"_s);
    EXPECT_EQ(service.create_hold(two_kopi()).label, u"Antrean #004"_s);

    // Resuming or cancelling frees the label again.
    resume(named.id);
    // After its hold is resumed, the label is free again in any case.
    const HeldCartRecord again = service.create_hold(two_kopi(), u"meja 4"_s);
    service.cancel_hold(again.id, u"Pelanggan pergi"_s);
    // Cancelling also frees the label.
    EXPECT_EQ(service.create_hold(two_kopi(), u"Meja 4"_s).label, u"Meja 4"_s);
    // Three rows carry this label in some case (resumed, cancelled and active), so uniqueness
    // holds only among active holds.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM held_carts WHERE LOWER(label) = 'meja 4'"_s), 3);
}

TEST(HeldCartLabelTest, QueueLabelsCountUpPastTakenOnes) {
    // The number is padded to three digits, and wider numbers are printed in full.
    EXPECT_EQ(HeldCartModel::queue_label(1, {}), u"Antrean #001"_s);
    // Taken labels match without regard to case: starting at 2 with #002 and #003 taken gives
    // #004.
    EXPECT_EQ(HeldCartModel::queue_label(2, {u"ANTREAN #002"_s, u"Antrean #003"_s}), u"Antrean #004"_s);
    EXPECT_EQ(HeldCartModel::queue_label(1000, {}), u"Antrean #1000"_s);
}

TEST(HeldCartLabelTest, QuickLabelsUseTheShopsTimeTheMemberAndTheBaseUnits) {
    // The name has leading, trailing and doubled blanks, and runs past 28 characters after
    // collapsing.
    Member sari;
    sari.id = 7;
    sari.name = u"  Sari   Dewi Lestari Kusumawardhani Putri "_s;
    Member nameless;
    nameless.id = 8;
    // 23:59:58 UTC is already the next morning in the shop.
    const QDateTime late(QDate(2025, 5, 5), QTime(23, 59, 58), Qt::UTC);
    // Each case gives the member, the labels already taken and the exact expected label.
    struct Case {
        const char* label;
        std::optional<Member> member;
        QStringList taken;
        QString expected;
    };
    // Collapsing blanks and cutting at 28 characters leaves "Sari Dewi Lestari Kusumaward". A
    // member with no name shows "Member". A taken label, matched in any case, gets " · #n" from 2
    // upward at the first free number.
    const std::vector<Case> cases = {
        {"without member", std::nullopt, {}, u"06:59:58 · Non-member · 27 item"_s},
        {"blanks collapsed, cut to 28", sari, {}, u"06:59:58 · Sari Dewi Lestari Kusumaward · 27 item"_s},
        {"member without a name", nameless, {}, u"06:59:58 · Member · 27 item"_s},
        {"taken in another case",
         std::nullopt,
         {u"06:59:58 · NON-MEMBER · 27 item"_s},
         u"06:59:58 · Non-member · 27 item · #2"_s},
        {"first free number",
         std::nullopt,
         {u"06:59:58 · Non-member · 27 item"_s, u"06:59:58 · Non-member · 27 item · #2"_s},
         u"06:59:58 · Non-member · 27 item · #3"_s},
    };
    // The time, the item count 27 and the taken list are passed in, so no clock or database is
    // involved.
    for (const Case& c : cases)
        EXPECT_EQ(HeldCartService::automatic_label(late, c.member, 27, c.taken), c.expected) << c.label;
}

TEST_F(HeldCartsTest, QuickLabelOfTheServiceStepsOverTheCallersHeldLabels) {
    // This overload takes the time from the clock and the taken labels from the caller's own
    // holds.
    const QString first = holds().automatic_label(std::nullopt, 2);
    EXPECT_EQ(first, u"14:30:00 · Non-member · 2 item"_s);  // the pinned 07:30 UTC
    holds().create_hold(two_kopi(), first);
    // Once the first label is held, the same inputs step to the #2 suffix.
    EXPECT_EQ(holds().automatic_label(std::nullopt, 2), first + u" · #2"_s);
}

TEST_F(HeldCartsTest, CartsThatCannotBeStoredAreRefusedAndNothingIsWritten) {
    // Copies the two-kopi cart and alters its only line, so each case breaks one rule.
    const auto changed = [this](auto change) {
        CartItems items = two_kopi();
        change(items[0]);
        return items;
    };
    struct Case {
        const char* label;
        CartItems items;
        QString label_text;
        QString customer;
        std::optional<Member> member;
        QString message;
    };
    // Default-constructed and never saved, for the "member without id" case.
    Member unsaved;
    // qty_base 3 contradicts two pcs. Duplicates are judged by product and sale unit without
    // regard to case. The limits are 80 characters for the label and 120 for the customer name.
    const std::vector<Case> cases = {
        {"empty cart", {}, {}, {}, {}, u"Keranjang masih kosong."_s},
        {"no product", changed([](CartItem& i) { i.id = 0; }), {}, {}, {}, u"Produk tidak valid."_s},
        {"quantity 0", changed([](CartItem& i) { i.qty = 0; }), {}, {}, {}, u"Qty tidak valid."_s},
        {"negative price", changed([](CartItem& i) { i.price = -1; }), {}, {}, {}, u"Harga tidak valid."_s},
        {"negative promotion",
         changed([](CartItem& i) { i.unit_promo_discount = -5; }),
         {},
         {},
         {},
         u"Potongan promo tidak valid."_s},
        {"base quantity off",
         changed([](CartItem& i) { i.qty_base = 3; }),
         {},
         {},
         {},
         u"Snapshot item hold tidak valid."_s},
        {"blank name",
         changed([](CartItem& i) { i.name = u"  "_s; }),
         {},
         {},
         {},
         u"Snapshot item hold tidak valid."_s},
        {"blank unit",
         changed([](CartItem& i) { i.sale_unit = QString(); }),
         {},
         {},
         {},
         u"Snapshot item hold tidak valid."_s},
        {"same product and unit twice",
         {line(kopi_, u"pcs"_s, 1), line(kopi_, u"PCS"_s, 2)},
         {},
         {},
         {},
         u"Item hold duplikat."_s},
        {"label of 81", two_kopi(), QString(81, u'x'), {}, {}, u"Label hold maksimal 80 karakter."_s},
        {"customer of 121",
         two_kopi(),
         {},
         QString(121, u'x'),
         {},
         u"Nama pelanggan maksimal 120 karakter."_s},
        {"member without id", two_kopi(), {}, {}, unsaved, u"Data member hold tidak valid."_s},
    };
    for (const Case& c : cases) {
        // Each case must be refused with its exact message.
        EXPECT_EQ(refusal_message<ValueError>(
                      [&] { holds().create_hold(c.items, c.label_text, c.member, c.customer); }),
                  c.message)
            << c.label;
    }
    // At the limits both texts pass.
    holds().create_hold(two_kopi(), QString(80, u'x'), std::nullopt, QString(120, u'y'));
    // Only the one hold at the limits, with its single line, is stored, so no refused case wrote a
    // row.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM held_carts"_s), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM held_cart_items"_s), 1);
}

TEST_F(HeldCartsTest, ResumeIsRefusedForStockAndInactiveProductsAndTheHoldStaysHeld) {
    // 10 pcs and a dus of 12 pass one by one against a stock of 20, but not together.
    const HeldCartRecord held = holds().create_hold(
        priced({line(teh_, u"pcs"_s, 10), line(kopi_, u"pcs"_s, 1), line(teh_, u"dus"_s, 1)}, std::nullopt));
    // The product is deactivated after the hold was made, so the check happens at resume.
    ProductService(admin_).deactivate(kopi_.id, u"Ditarik"_s);

    try {
        // All problems are gathered, in cart order, rather than stopping at the first: teh needs
        // 10 + 12 = 22 against 20, and kopi is inactive.
        resume(held.id);
        ADD_FAILURE() << "resume went through";
    } catch (const HeldCartStockError& error) {
        EXPECT_EQ(error.problems(), (QStringList{u"Teh Botol: perlu 22, tersedia 20"_s,
                                                 u"Kopi Sachet: produk sedang nonaktif"_s}));
        // The message puts a header before the problems and joins them as "- " lines.
        EXPECT_EQ(error.message(),
                  u"Stok tidak mencukupi untuk melanjutkan hold:\n"
                  u"- Teh Botol: perlu 22, tersedia 20\n"
                  u"- Kopi Sachet: produk sedang nonaktif"_s);
    }
    // A refusal before loading calls neither callback, leaves the hold HELD and writes no audit
    // row.
    EXPECT_TRUE(loaded_.empty());
    EXPECT_EQ(status_of(held.id), u"HELD"_s);
    EXPECT_EQ(audit_count(u"HOLD_RESUME"_s), 0);
}

TEST_F(HeldCartsTest, ResumeRefusesAMemberNoLongerActive) {
    const HeldCartRecord held = holds().create_hold(two_kopi(), {}, sari_);
    // Deactivates the member through an update that keeps its name and barcode.
    MemberFields fields;
    fields.name = sari_.name;
    fields.barcode = sari_.barcode;
    fields.is_active = false;
    MemberService(admin_).update(sari_.id, fields);
    EXPECT_EQ(refusal_message<ValueError>([&] { resume(held.id); }), HeldCartModel::kMemberGoneMessage);
    EXPECT_EQ(status_of(held.id), u"HELD"_s);
}

TEST_F(HeldCartsTest, AFailureAfterTheCartWasLoadedEmptiesItAgainAndKeepsTheHold) {
    // The load callback throws after the service handed the cart over.
    const HeldCartRecord held = holds().create_hold(two_kopi());
    const auto failing_load = [](const HeldCartResume&) { throw ValueError(u"Keranjang gagal dimuat."_s); };
    EXPECT_EQ(refusal_message<ValueError>(
                  [&] { holds().resume_hold(held.id, failing_load, [this] { ++rollbacks_; }); }),
              u"Keranjang gagal dimuat."_s);
    // The rollback runs once and the load error is rethrown unchanged; the hold stays HELD and no
    // resume is audited.
    EXPECT_EQ(rollbacks_, 1);
    EXPECT_EQ(status_of(held.id), u"HELD"_s);
    EXPECT_EQ(audit_count(u"HOLD_RESUME"_s), 0);
    // A missing load callback is refused before anything else happens.
    EXPECT_EQ(refusal_message<ValueError>([&] { holds().resume_hold(held.id, {}, [] {}); }),
              HeldCartModel::kCallbackMessage);
    // The hold is still there to be resumed.
    resume(held.id);
    EXPECT_EQ(status_of(held.id), u"RESUMED"_s);
}

TEST_F(HeldCartsTest, CancelNeedsAReasonAndIsFinal) {
    const HeldCartRecord held = holds().create_hold(two_kopi());
    // A reason made only of blanks counts as missing.
    EXPECT_EQ(refusal_message<ValueError>([&] { holds().cancel_hold(held.id, u" \n "_s); }),
              HeldCartModel::kReasonRequiredMessage);
    // 501 characters is refused; the reason is checked before the status changes.
    EXPECT_EQ(refusal_message<ValueError>([&] { holds().cancel_hold(held.id, QString(501, u'a')); }),
              HeldCartModel::kReasonTooLongMessage);
    EXPECT_EQ(status_of(held.id), u"HELD"_s);

    // The stored and audited reason is trimmed.
    const HeldCartRecord cancelled = holds().cancel_hold(held.id, u"  Pelanggan batal  "_s);
    EXPECT_EQ(cancelled.status, u"CANCELLED"_s);
    EXPECT_EQ(cancelled.cancellation_reason, u"Pelanggan batal"_s);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM audit_logs WHERE action = 'HOLD_CANCEL' AND reason = ?"_s,
                     {u"Pelanggan batal"_s}),
              1);
    // After a cancel, neither a second cancel nor a resume is allowed, and the active list is
    // empty.
    EXPECT_EQ(refusal_message<ValueError>([&] { holds().cancel_hold(held.id, u"lagi"_s); }),
              HeldCartModel::kNotCancellableMessage);
    EXPECT_EQ(refusal_message<ValueError>([&] { resume(held.id); }), HeldCartModel::kNotResumableMessage);
    EXPECT_TRUE(holds().list_active().empty());
}

TEST_F(HeldCartsTest, HoldsBelongToTheirUserAndTheirOpenShift) {
    const HeldCartRecord held = holds().create_hold(two_kopi());
    // Another user, with or without a shift of their own, sees nothing of it (an administrator may only
    // cancel it, below).
    EXPECT_EQ(refusal_message<PermissionError>([&] { holds(kasir2_).cancel_hold(held.id, u"x"_s); }),
              HeldCartModel::kNotAccessibleMessage);
    // Listing a shift's holds needs a permission the second cashier lacks.
    EXPECT_EQ(refusal_message<PermissionError>([&] { holds(kasir2_).list_held_in_shift(held.shift_id); }),
              PermissionService::kDeniedMessage);
    // Neither kasir2_ nor admin_ has an open shift here, so listing and creating fail on the shift
    // check, and resuming fails on ownership.
    for (const UserRef& other : {kasir2_, admin_}) {
        EXPECT_EQ(refusal_message<PermissionError>([&] { resume(held.id, other); }),
                  HeldCartModel::kNotAccessibleMessage);
        EXPECT_EQ(refusal_message<ValueError>([&] { holds(other).list_active(); }),
                  HeldCartModel::kNeedsShiftMessage);
        EXPECT_EQ(refusal_message<ValueError>([&] { holds(other).create_hold(two_kopi()); }),
                  HeldCartModel::kNeedsShiftMessage);
    }
    // The owner still sees the hold.
    EXPECT_EQ(holds().active_count(), 1);

    // The program never closes a shift over a held cart; a shift closed behind its back still keeps
    // the hold out of reach, and the owner's next shift does not list it.
    db_.cursor().execute(
        u"UPDATE cashier_shifts SET status = 'CLOSED', closed_at = '2025-05-05 08:00:00', expected_cash = "
        u"100000, actual_cash = 100000, cash_difference = 0, closed_by = user_id"_s);
    // Once the shift is closed, resume names the closed shift, while cancel reports the hold as
    // out of reach.
    EXPECT_EQ(refusal_message<ValueError>([&] { resume(held.id); }), HeldCartModel::kShiftClosedMessage);
    EXPECT_EQ(refusal_message<PermissionError>([&] { holds().cancel_hold(held.id, u"x"_s); }),
              HeldCartModel::kNotAccessibleMessage);
    // A new shift opened with zero cash counts only its own holds, and the old hold stays HELD in
    // the database.
    ShiftService(kasir_).open_shift(0);
    EXPECT_EQ(holds().active_count(), 0);
    EXPECT_EQ(status_of(held.id), u"HELD"_s);
}

TEST_F(HeldCartsTest, TheShiftClosesOnlyWhenNoHoldIsLeft) {
    const HeldCartRecord first = holds().create_hold(two_kopi(), u"B"_s);
    // The clock moves between holds so that creation order, not label order, decides the list: B
    // before A.
    Clock::advance_ms(1000);
    const HeldCartRecord second = holds().create_hold(two_kopi(), u"A"_s);
    const ShiftService shifts(kasir_);
    // The refusal lists the labels of all holds still HELD in the shift.
    EXPECT_EQ(refusal_message<ActiveHeldCartsError>([&] { shifts.close_shift(100000); }),
              u"Shift tidak dapat ditutup karena masih ada transaksi ditahan: B, A"_s);
    // A resumed hold no longer blocks the close.
    resume(first.id);
    EXPECT_EQ(refusal_message<ActiveHeldCartsError>([&] { shifts.close_shift(100000); }),
              u"Shift tidak dapat ditutup karena masih ada transaksi ditahan: A"_s);
    holds().cancel_hold(second.id, u"Tidak jadi"_s);
    // With the last hold cancelled, the close goes through.
    EXPECT_EQ(shifts.close_shift(100000).shift.status, u"CLOSED"_s);
}

TEST_F(HeldCartsTest, AnAdministratorCancelsAnAbsentCashiersHoldsAndClosesTheShift) {
    const HeldCartRecord first = holds().create_hold(two_kopi(), u"Antre 1"_s);
    Clock::advance_ms(1000);
    const HeldCartRecord second = holds().create_hold(two_kopi(), u"Antre 2"_s);
    const HeldCartService admin_holds = holds(admin_);
    std::vector<std::int64_t> listed;
    // An administrator may list another cashier's holds in a given shift, ordered by creation.
    for (const ActiveHeldCart& hold : admin_holds.list_held_in_shift(first.shift_id))
        listed.push_back(hold.id);
    EXPECT_EQ(listed, (std::vector<std::int64_t>{first.id, second.id}));

    // An administrator's cancel needs a reason too.
    EXPECT_EQ(refusal_message<ValueError>([&] { admin_holds.cancel_hold(first.id, u"  "_s); }),
              HeldCartModel::kReasonRequiredMessage);
    for (const HeldCartRecord& hold : {first, second})
        EXPECT_EQ(admin_holds.cancel_hold(hold.id, u"Kasir pulang"_s).status, u"CANCELLED"_s);
    // Reads the first cancel's audit row.
    const Row audit = db_.cursor()
                          .execute(u"SELECT user_id, reason, new_value FROM audit_logs WHERE action = "
                                   u"'HOLD_CANCEL' ORDER BY id LIMIT 1"_s)
                          .fetchone()
                          .value();
    db_.cursor().reset();
    // The acting administrator is recorded as the user, and the cashier who owns the hold is kept
    // in new_value.
    EXPECT_EQ(audit.integer(u"user_id"_s), admin_->id);
    EXPECT_EQ(audit.text(u"reason"_s), u"Kasir pulang"_s);
    const QJsonObject value = QJsonDocument::fromJson(audit.text(u"new_value"_s).toUtf8()).object();
    EXPECT_EQ(value.value(u"owner_user_id"_s).toInteger(), kasir_->id);
    EXPECT_TRUE(admin_holds.list_held_in_shift(first.shift_id).empty());

    const ShiftService shifts(admin_);
    const std::optional<Shift> open = shifts.get_active_shift();
    ASSERT_TRUE(open);
    // With no holds left, the administrator closes the shift, giving a reason.
    EXPECT_EQ(shifts.close_shift(100000, u"Kasir tidak kembali"_s).shift.status, u"CLOSED"_s);
}

TEST_F(HeldCartsTest, TheListShowsTheCallersHoldsOldestFirstWithTheirFigures) {
    const HeldCartRecord first_made = holds().create_hold(two_kopi(), u"Satu"_s, sari_);
    // Moving the clock back a minute makes the second hold the older one, so it is listed first.
    Clock::advance_ms(-60000);
    const HeldCartRecord earlier =
        holds().create_hold({line(kopi_, u"pcs"_s, 1), line(teh_, u"dus"_s, 2)}, u"Dua"_s, std::nullopt, {},
                            ManualDiscountRequest{u"NOMINAL"_s, 1000, u"Langganan"_s});
    const std::vector<ActiveHeldCart> rows = holds().list_active();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, earlier.id);
    EXPECT_EQ(rows[0].item_types, 2);
    // 1 pcs plus two dus of 12 makes 25 base units. The shown total is 5,000 + 66,000 − 1,000 =
    // 70,000.
    EXPECT_EQ(rows[0].total_item_snapshot, 25);
    EXPECT_EQ(rows[0].display_total_snapshot, 5000 + 2 * 33000 - 1000);
    EXPECT_FALSE(rows[0].member_name);
    EXPECT_EQ(rows[0].cashier_name, u"kasir"_s);
    EXPECT_EQ(rows[1].id, first_made.id);
    EXPECT_EQ(rows[1].member_name, sari_.name);
}

}  // namespace
}  // namespace talvor::testing
