/*
 * Builds test users, products and members through the program's own services. UserBuilder
 * remembers the first administrator it makes and uses a short-lived session of that administrator
 * to create every later user. ProductBuilder and MemberBuilder translate their short argument
 * lists into field structs and pass them to ProductService or MemberService under the
 * administrator session given at construction.
 */
#include "support/builders.h"

#include "services/first_run_service.h"
#include "services/member_service.h"
#include "services/product_service.h"
#include "services/user_management_service.h"

namespace talvor::testing {

QDateTime pinned_now() {
    return QDateTime(QDate(2025, 5, 5), QTime(7, 30), Qt::UTC);
}

TestUser UserBuilder::add(const QString& username, const QString& role, const QString& password,
                          bool must_change_password) {
    const bool wants_admin = role == QStringLiteral("admin");
    // First-run setup happens only once: when this builder has no creator yet and the database
    // still reports that it needs setup.
    if (!creator_ && FirstRunService().needs_setup()) {
        // The requested user can be the first administrator only if it is an admin without a
        // forced password change. Otherwise an administrator named "pemilik.awal" with
        // kTestPassword is made first; on a fresh database, kasir("kasir") therefore produces that
        // administrator and then the cashier.
        const QString first =
            wants_admin && !must_change_password ? username : QStringLiteral("pemilik.awal");
        const std::int64_t id = FirstRunService().create_admin(first, wants_admin ? password : kTestPassword,
                                                               wants_admin ? password : kTestPassword);
        creator_ =
            TestUser{id, first, QStringLiteral("admin"), wants_admin ? password : kTestPassword, false};
        // When the requested user is that first administrator, the function returns here and no
        // user-management step runs.
        if (first == username) return *creator_;
    }
    // A database that was set up by someone else gives this builder no creator whose password it
    // knows.
    if (!creator_) {
        ADD_FAILURE() << "the database already has users the builder did not make";
        return {};
    }
    // A session of the creator only for this call, so tests counting live sessions see none of it.
    const UserRef acting = session_for(*creator_);
    std::int64_t id = 0;
    try {
        id = UserManagementService(acting).create_user(username, username, role, password, password,
                                                       must_change_password);
    } catch (...) {
        // The temporary session is revoked on both the throwing path and the normal path, so a
        // refused creation leaves no extra live session.
        SessionRegistry::revoke(acting);
        throw;
    }
    SessionRegistry::revoke(acting);
    // The returned name is the trimmed one, while creation is given the name as passed.
    return TestUser{id, username.trimmed(), role, password, must_change_password};
}

UserRef session_for(const TestUser& user) {
    return SessionRegistry::issue({user.id, user.username, user.role, user.must_change_password});
}

Product ProductBuilder::add(const QString& name, Rupiah price, double cost, std::int64_t stock,
                            const QString& barcode) const {
    ProductFields fields;
    fields.name = name;
    fields.barcode = barcode;
    fields.price = price;
    fields.cost_price = cost;
    return add(fields, stock);
}

Product ProductBuilder::add_with_pack(const QString& name, const QString& pack_unit, std::int64_t content,
                                      Rupiah pack_price, Rupiah price, std::int64_t stock) const {
    ProductFields fields;
    fields.name = name;
    fields.price = price;
    fields.pack_unit = pack_unit;
    fields.pack_qty = content;
    // Base cost is left unset; only the pack price is given, converted to double.
    fields.purchase_price_pack = static_cast<double>(pack_price);
    return add(fields, stock);
}

Product ProductBuilder::add(const ProductFields& fields, std::int64_t stock) const {
    return ProductService(admin_).insert(fields, stock);
}

std::int64_t MemberBuilder::add(const QString& name, bool active, const QString& phone,
                                const QString& code) const {
    MemberFields fields;
    fields.name = name;
    fields.phone = phone;
    fields.barcode = code;
    fields.is_active = active;
    return MemberService(admin_).insert(fields);
}

}  // namespace talvor::testing
