/*
 * Seeds or reuses the shop database that every benchmark measures against, and issues an
 * administrator session for it. The constructor runs once through instance() and copies the
 * settings given to configure(). It then picks a temporary or kept folder and reuses the shop
 * there only if shop.json records the same settings and generator fingerprint. Otherwise it
 * reseeds and writes shop.json. open(), fresh_copy() and scratch_path() then work from the chosen
 * folder.
 */
#include "support/bench_shop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "database/sqlite_copy.h"
#include "demo_seed/catalogue_generator.h"
#include "demo_seed/demo_shop_seeder.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

ShopSettings& configured() {
    static ShopSettings settings;
    return settings;
}

const QString kDatabaseName = u"pos.db"_s;

// Tells a kept shop from one seeded by an older seeder whose word lists or rules have changed.
QString generator_fingerprint(std::uint64_t seed) {
    // The first 500 products of a seeded generator stand for its whole output: any change in their
    // texts or numbers changes the hash.
    demo_seed::CatalogueGenerator generator(seed);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < 500; ++i) {
        const demo_seed::DemoProduct article = generator.next();
        const ProductFields& f = article.fields;
        const QStringList texts = {f.barcode, f.name, f.category, f.base_unit, f.pack_unit};
        hash.addData(texts.join(u'|').toUtf8());
        for (const double number :
             {static_cast<double>(f.price), static_cast<double>(f.pack_qty), f.cost_price,
              f.purchase_price_pack, static_cast<double>(f.sell_price_pack), f.minimum_stock,
              static_cast<double>(article.opening_stock)}) {
            // Seventeen significant digits print a double exactly, so even a small change in a
            // computed price alters the fingerprint.
            hash.addData(QByteArray::number(number, 'g', 17));
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}
const QString kDescriptionName = u"shop.json"_s;

}  // namespace

void BenchShop::configure(const ShopSettings& settings) {
    configured() = settings;
}

BenchShop& BenchShop::instance() {
    static BenchShop shop;
    return shop;
}

// The settings are copied here once, so a configure() after the first instance() has no effect.
BenchShop::BenchShop() : settings_(configured()) {
    if (settings_.keep_dir.isEmpty()) {
        temporary_ = std::make_unique<QTemporaryDir>();
        if (!temporary_->isValid()) qFatal("no temporary folder for the benchmark shop");
        dir_ = temporary_->path();
    } else {
        dir_ = QDir(settings_.keep_dir).absolutePath();
        QDir().mkpath(dir_);
    }
    // For a keep_dir of "runs/shop", the database becomes pos.db and the description shop.json,
    // both inside the absolute form of runs/shop.
    path_ = QDir(dir_).filePath(kDatabaseName);
    const QString fingerprint = generator_fingerprint(settings_.seed);
    if (!reuse(dir_, fingerprint)) seed_into(dir_, fingerprint);
    // Both paths above set admin_id_ and admin_username_ before the session is issued.
    admin_ = SessionRegistry::issue({admin_id_, admin_username_, u"admin"_s, false});
}

bool BenchShop::reuse(const QString& dir, const QString& fingerprint) {
    QFile description(QDir(dir).filePath(kDescriptionName));
    if (!QFile::exists(path_) || !description.open(QIODevice::ReadOnly)) return false;
    const QJsonObject shop = QJsonDocument::fromJson(description.readAll()).object();
    // The seed is compared as a decimal string because a JSON number is a double and cannot hold
    // every 64-bit seed exactly.
    if (shop.value(u"products"_s).toInteger() != settings_.products ||
        shop.value(u"seed"_s).toString() != QString::number(settings_.seed) ||
        shop.value(u"generator"_s).toString() != fingerprint ||
        shop.value(u"days"_s).toInteger() != settings_.days ||
        shop.value(u"sales_per_day"_s).toInteger() != settings_.sales_per_day ||
        shop.value(u"members"_s).toInteger() != settings_.members) {
        return false;
    }
    admin_id_ = shop.value(u"admin_id"_s).toInteger();
    admin_username_ = shop.value(u"admin_username"_s).toString();
    std::fprintf(stderr, "Reusing the seeded shop in %s\n", qPrintable(dir));
    // A description without a positive admin_id counts as unusable, and the caller then reseeds.
    return admin_id_ > 0;
}

void BenchShop::seed_into(const QString& dir, const QString& fingerprint) {
    remove_database_files(path_);
    // The old description is removed before seeding and the new one is written only afterwards, so
    // a run stopped midway leaves no description and the next run reseeds.
    QFile::remove(QDir(dir).filePath(kDescriptionName));
    demo_seed::DemoShopOptions options;
    options.database_path = path_;
    options.products = settings_.products;
    options.seed = settings_.seed;
    options.members = settings_.members;
    options.days = settings_.days;
    options.sales_per_day = settings_.sales_per_day;
    options.sales_progress = [](std::int64_t done, std::int64_t total) {
        // The leading carriage return redraws one progress line instead of printing a new line for
        // each update.
        std::fprintf(stderr, "\rSeeding the benchmark shop: %lld / %lld sales", static_cast<long long>(done),
                     static_cast<long long>(total));
    };
    options.progress = [](std::int64_t done, std::int64_t total) {
        std::fprintf(stderr, "\rSeeding the benchmark shop: %lld / %lld products",
                     static_cast<long long>(done), static_cast<long long>(total));
    };
    QElapsedTimer timer;
    timer.start();
    const demo_seed::DemoShopReport report = demo_seed::DemoShopSeeder(options).run();
    std::fprintf(stderr, "\nSeeded %lld products in %.1f s\n", static_cast<long long>(report.products),
                 static_cast<double>(timer.elapsed()) / 1000.0);
    admin_id_ = report.admin_id;
    admin_username_ = report.admin_username;

    QFile description(QDir(dir).filePath(kDescriptionName));
    // If the description cannot be written, the shop still serves this run but is seeded again on
    // the next.
    if (description.open(QIODevice::WriteOnly)) {
        const QJsonObject shop{{u"products"_s, static_cast<qint64>(settings_.products)},
                               {u"seed"_s, QString::number(settings_.seed)},
                               {u"generator"_s, fingerprint},
                               {u"days"_s, static_cast<qint64>(settings_.days)},
                               {u"sales_per_day"_s, static_cast<qint64>(settings_.sales_per_day)},
                               {u"members"_s, static_cast<qint64>(settings_.members)},
                               {u"admin_id"_s, static_cast<qint64>(admin_id_)},
                               {u"admin_username"_s, admin_username_}};
        description.write(QJsonDocument(shop).toJson());
    }
}

Database BenchShop::open() const {
    Database::configure_path(path_, std::nullopt);
    return Database();
}

ProductService BenchShop::product_service() const {
    return ProductService(admin_, open());
}

QString BenchShop::fresh_copy(const QString& name) const {
    // The shared connection is closed before only the main file is copied, so no open connection
    // is using the database while it is duplicated.
    Database::close_connection();
    const QString copy = scratch_path(name);
    // QFile::copy does not overwrite an existing file, so an earlier copy under the same name is
    // removed first.
    remove_database_files(copy);
    if (!QFile::copy(path_, copy)) qFatal("cannot copy the benchmark shop to %s", qPrintable(copy));
    return copy;
}

QString BenchShop::scratch_path(const QString& name) const {
    const QString scratch = QDir(dir_).filePath(u"scratch"_s);
    // Only the scratch folder is created; the returned path names no file yet.
    QDir().mkpath(scratch);
    return QDir(scratch).filePath(name);
}

}  // namespace talvor::bench
