#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>

#include "access/user_session.h"
#include "database/database.h"
#include "services/product_service.h"

namespace talvor::bench {

struct ShopSettings {
    std::int64_t products = 100'000;
    std::uint64_t seed = 42;
    // A sales history written by the seeder's cashier after the catalogue (and this many members).
    std::int64_t days = 0;
    std::int64_t sales_per_day = 0;
    std::int64_t members = 0;
    // A folder that keeps the seeded shop between runs; empty: a temporary folder per run.
    QString keep_dir;
};

// The demo shop every benchmark of a run measures against, seeded once per run by the demo seeder
// (or reused from ShopSettings::keep_dir when it was seeded there with the same settings). The
// seeded file is never written: benchmarks that write take a fresh copy.
class BenchShop {
  public:
    // Before the first instance(): the settings from the command line.
    static void configure(const ShopSettings& settings);
    static BenchShop& instance();

    const QString& path() const { return path_; }
    std::int64_t products() const { return settings_.products; }
    std::uint64_t seed() const { return settings_.seed; }
    const ShopSettings& settings() const { return settings_; }
    // An active administrator session for the services.
    const UserRef& admin() const { return admin_; }

    // Points the program's shared connection at the seeded shop and opens it.
    Database open() const;
    // The administrator's product service on the opened shop.
    ProductService product_service() const;
    // A copy of the seeded shop under `name` in the scratch folder, replacing an earlier one; the
    // shared connection is closed first and stays closed.
    QString fresh_copy(const QString& name) const;
    QString scratch_path(const QString& name) const;

  private:
    BenchShop();
    // `fingerprint` tells this seeder's shops from those of an older one.
    void seed_into(const QString& dir, const QString& fingerprint);
    bool reuse(const QString& dir, const QString& fingerprint);

    ShopSettings settings_;
    std::unique_ptr<QTemporaryDir> temporary_;
    QString dir_;
    QString path_;
    std::int64_t admin_id_ = 0;
    QString admin_username_;
    UserRef admin_;
};

}  // namespace talvor::bench
