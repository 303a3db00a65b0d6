#include "demo_seed/demo_shop_seeder.h"

#include <QFileInfo>
#include <optional>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/models/stock_mutation_model.h"
#include "database/sqlite_copy.h"
#include "demo_seed/catalogue_generator.h"
#include "services/first_run_service.h"
#include "services/product_service.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

constexpr qint64 kMsPerArticle = 3'000;
constexpr std::int64_t kArticlesPerCommit = 1000;

}  // namespace

QDateTime DemoShopSeeder::opening_day() {
    // 08:00 WIB on a Monday: the owner starts entering the catalogue before opening.
    return QDateTime(QDate(2026, 1, 5), QTime(1, 0), Qt::UTC);
}

DemoShopSeeder::DemoShopSeeder(DemoShopOptions options) : options_(std::move(options)) {}

DemoShopReport DemoShopSeeder::run() {
    if (options_.products < 0) throw ValueError(u"The number of products cannot be negative."_s);
    const QString path = QFileInfo(options_.database_path).absoluteFilePath();
    if (QFileInfo::exists(path))
        throw ValueError(u"%1 already exists; the seeder only creates new shops."_s.arg(path));

    DemoShopReport report;
    report.database_path = path;
    report.admin_username = options_.admin_username;
    PinnedClock clock(opening_day());
    UserRef admin;
    try {
        Database::configure_path(path, std::nullopt);
        create_admin(report);
        admin = SessionRegistry::issue({report.admin_id, options_.admin_username, u"admin"_s, false});
        seed_catalogue(admin, report);
    } catch (...) {
        SessionRegistry::revoke(admin);
        Database::close_connection();
        remove_database_files(path);
        throw;
    }
    SessionRegistry::revoke(admin);
    Database::close_connection();
    return report;
}

void DemoShopSeeder::create_admin(DemoShopReport& report) const {
    const FirstRunService first_run{Database()};
    report.admin_id =
        first_run.create_admin(options_.admin_username, options_.admin_password, options_.admin_password);
}

void DemoShopSeeder::seed_catalogue(const UserRef& admin, DemoShopReport& report) const {
    const Database db;
    const ProductService products(admin, db);
    const StockMutationModel mutations(db);
    CatalogueGenerator generator(options_.seed);
    std::vector<std::pair<std::int64_t, QString>> discontinued;
    std::optional<StockMutationBatch> batch;
    for (std::int64_t i = 0; i < options_.products; ++i) {
        // Each article still goes through the service in a savepoint of its own; only the commit is
        // shared, because a commit per article writes every touched index page again.
        if (!batch) batch.emplace(mutations);
        DemoProduct article = generator.next();
        // A key of our own keeps the ledger reproducible; the service would draw a random one.
        const std::optional<QString> request_key =
            article.opening_stock > 0
                ? std::optional<QString>(u"demo-seed:%1:opening:%2"_s.arg(options_.seed).arg(i + 1))
                : std::nullopt;
        const Product created = products.insert(article.fields, article.opening_stock, request_key);
        ++report.products;
        if (created.barcode) ++report.with_barcode;
        if (!created.pack_unit.isEmpty()) ++report.with_pack;
        if (article.opening_stock > 0) ++report.with_opening_stock;
        if (article.deactivation_reason) discontinued.emplace_back(created.id, *article.deactivation_reason);
        Clock::advance_ms(kMsPerArticle);
        if (report.products % kArticlesPerCommit == 0 || i + 1 == options_.products) {
            batch->commit();
            batch.reset();
            if (options_.progress) options_.progress(report.products, options_.products);
        }
    }
    // Articles are taken off the shelf after they were entered, as in a shop that has been running.
    for (const auto& [product_id, reason] : discontinued) {
        products.deactivate(product_id, reason);
        ++report.inactive;
        Clock::advance_ms(kMsPerArticle);
    }
}

}  // namespace talvor::demo_seed
