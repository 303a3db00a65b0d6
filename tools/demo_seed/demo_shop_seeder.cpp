/*
 * Creates a new demo shop database and fills it in order: the first administrator, the catalogue,
 * the members, then sales and returns through the sales and returns seeders. run owns the shared
 * connection for the whole job, pins the clock to the opening day and issues the administrator
 * session that every later step uses. On any exception it revokes that session, closes the
 * connection and deletes the partly written files. The catalogue and member steps move the pinned
 * clock on for each row, and the sales history starts on the day after wherever the clock ends.
 * Rows are committed in batches of a thousand.
 */
#include "demo_seed/demo_shop_seeder.h"

#include <QFileInfo>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "database/database.h"
#include "models/stock_mutation_model.h"
#include "database/sqlite_copy.h"
#include "database/write_transaction.h"
#include "demo_seed/catalogue_generator.h"
#include "demo_seed/seed_random.h"
#include "services/first_run_service.h"
#include "services/member_service.h"
#include "services/product_service.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

// Pinned-clock time each article insert and each deactivation takes.
constexpr qint64 kMsPerArticle = 3'000;
// Rows per commit, used for members as well as articles.
constexpr std::int64_t kArticlesPerCommit = 1000;
constexpr qint64 kMsPerMember = 60'000;

constexpr const char* kFirstNames[] = {
    "Agus",   "Ayu",  "Bambang", "Budi",  "Citra",  "Dedi",    "Dewi",    "Eka",   "Fajar", "Fitri",
    "Gita",   "Hadi", "Hendra",  "Indah", "Joko",   "Kartika", "Lestari", "Maya",  "Nur",   "Putri",
    "Rahmat", "Rina", "Sari",    "Siti",  "Slamet", "Tono",    "Wahyu",   "Wulan", "Yanti", "Yusuf"};
constexpr const char* kLastNames[] = {"Hidayat", "Kusuma",   "Lubis",   "Nasution", "Pratama", "Purnomo",
                                      "Saputra", "Setiawan", "Siregar", "Susanto",  "Wibowo",  "Wijaya",
                                      "Gunawan", "Hakim",    "Rahayu",  "Santoso"};
constexpr const char* kStreets[] = {"Jl. Merdeka", "Jl. Sudirman", "Jl. Melati",
                                    "Jl. Kenanga", "Jl. Pahlawan", "Gg. Mawar"};

}  // namespace

// 01:00 UTC is 08:00 WIB, so the opening day begins at the shop's opening hour.
QDateTime DemoShopSeeder::opening_day() {
    // 08:00 WIB on a Monday: the owner starts entering the catalogue before opening.
    return QDateTime(QDate(2026, 1, 5), QTime(1, 0), Qt::UTC);
}

DemoShopSeeder::DemoShopSeeder(DemoShopOptions options) : options_(std::move(options)) {}

DemoShopReport DemoShopSeeder::run() {
    if (options_.members < 0) throw ValueError(u"The number of members cannot be negative."_s);
    if (options_.products < 0) throw ValueError(u"The number of products cannot be negative."_s);
    const QString path = QFileInfo(options_.database_path).absoluteFilePath();
    // Refused before the connection is configured, so an existing file is never opened or removed
    // by the cleanup below.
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
        seed_members(admin, report);
        DemoSalesOptions sales;
        sales.days = options_.days;
        sales.sales_per_day = options_.sales_per_day;
        sales.seed = options_.seed;
        sales.progress = options_.sales_progress;
        // The returns seeder is built even when no returns are wanted; it then sets no PIN, and
        // its hooks stay unset so sales run without them.
        DemoReturnsSeeder returns(options_.returns_per_day, options_.seed, admin, options_.admin_password);
        if (options_.returns_per_day > 0) {
            sales.sale_made = [&returns](std::int64_t id) { returns.note_sale(id); };
            sales.day_closing = [&returns](const UserRef& kasir, const QDateTime& closes) {
                returns.run_day(kasir, closes);
            };
        }
        // Sales start from the current pinned time, which has moved 3 s per article and
        // deactivation and 60 s per member; a large member count can therefore push the first
        // sales day later.
        report.sales = DemoSalesSeeder(sales, admin).run(Clock::utc_now());
        report.returns = returns.report();
    } catch (...) {
        SessionRegistry::revoke(admin);
        Database::close_connection();
        // The files are removed only after the connection is closed.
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
        // Deactivation is held back until every article has been entered.
        if (article.deactivation_reason) discontinued.emplace_back(created.id, *article.deactivation_reason);
        Clock::advance_ms(kMsPerArticle);
        // Example: 2,500 articles commit after 1,000, 2,000 and 2,500; resetting the batch makes
        // the next article open a new one.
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

void DemoShopSeeder::seed_members(const UserRef& admin, DemoShopReport& report) const {
    const Database db;
    const MemberService members(admin, db);
    // A seed of its own, so adding members leaves the catalogue of a seed as it was.
    SeedRandom random(options_.seed ^ 0x6d656d62ULL);
    // Members use a plain write transaction over one cursor rather than a stock mutation batch.
    Cursor batch_cursor(db.connection());
    std::optional<WriteTransaction> batch;
    for (std::int64_t i = 0; i < options_.members; ++i) {
        if (!batch) batch.emplace(batch_cursor);
        MemberFields fields;
        fields.name = u"%1 %2"_s.arg(QString::fromLatin1(random.pick<const char*>(kFirstNames)),
                                     QString::fromLatin1(random.pick<const char*>(kLastNames)));
        // A phone number is "08" followed by a ten-digit number.
        if (!random.chance(80)) fields.phone = u"08%1"_s.arg(random.between(1'000'000'000, 9'999'999'999));
        if (random.chance(300)) fields.email = u"member%1@contoh.id"_s.arg(i + 1);
        if (random.chance(400)) {
            fields.address = u"%1 No. %2"_s.arg(QString::fromLatin1(random.pick<const char*>(kStreets)))
                                 .arg(random.between(1, 200));
        }
        // Cards printed by an earlier system keep their number; the rest get the generated code.
        if (random.chance(50)) fields.barcode = u"KARTU-%1"_s.arg(qlonglong(i + 1), 7, 10, QChar(u'0'));
        fields.is_active = !random.chance(60);
        members.insert(fields);
        ++report.members;
        if (!fields.is_active) ++report.inactive_members;
        Clock::advance_ms(kMsPerMember);
        // Commits every thousand members and on the last one, so a partial final batch is
        // committed too; zero members opens no transaction.
        if (report.members % kArticlesPerCommit == 0 || i + 1 == options_.members) {
            batch->commit();
            batch.reset();
        }
    }
}

}  // namespace talvor::demo_seed
