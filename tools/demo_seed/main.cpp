// talvor_demo_seed: creates a demo shop database for development, demos and the benchmarks.
//
//   talvor_demo_seed --products 100000 --seed 42 --out /tmp/shop/pos.db
//   talvor_demo_seed --products 100000 --out /tmp/shop/pos.db --import-csv /tmp/shop/baru.csv
//   talvor_demo_seed --products 1000 --members 50000 --out /tmp/shop/pos.db
//   talvor_demo_seed --products 2000 --members 500 --days 30 --sales-per-day 200 --out /tmp/shop/pos.db
//   talvor_demo_seed --products 2000 --members 500 --days 30 --sales-per-day 200 --expenses-per-day 3 --out /tmp/shop/pos.db
//   talvor_demo_seed --products 2000 --days 60 --sales-per-day 100 --counts 2 --out /tmp/shop/pos.db
//   talvor_demo_seed --products 2000 --members 500 --days 30 --sales-per-day 200 --returns-per-day 5 --out /tmp/shop/pos.db
//   talvor_demo_seed --products 2000 --days 365 --sales-per-day 100 --purchases 52 --out /tmp/shop/pos.db
//
// The same seed always gives the same shop. The optional import file holds the articles that come
// after the seeded ones, so importing it into that shop creates new products.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <exception>

#include "database/database.h"
#include "models/ledger_check_model.h"
#include "access/user_session.h"
#include "demo_seed/catalogue_generator.h"
#include "demo_seed/demo_debt_expense_seeder.h"
#include "demo_seed/demo_count_seeder.h"
#include "demo_seed/demo_import_file.h"
#include "demo_seed/demo_purchase_seeder.h"
#include "demo_seed/demo_shop_seeder.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;
using namespace talvor;
using namespace talvor::demo_seed;

namespace {

// Converts to the local 8-bit encoding and flushes at once, so the carriage-return progress lines
// show while work goes on and stdout and stderr output appear in the order written.
void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// A whole number of at least `minimum`, or a usage error.
std::int64_t count_option(const QCommandLineParser& parser, const QString& name, std::int64_t minimum) {
    bool ok = false;
    // An unset option yields its declared default, such as "0" for --members; text like "abc" or
    // "1.5" leaves ok false.
    const qlonglong value = parser.value(name).toLongLong(&ok);
    // With minimum 0, --days -3 fails here with "--days needs a whole number of at least 0."
    if (!ok || value < minimum) {
        throw ValueError(u"--%1 needs a whole number of at least %2."_s.arg(name).arg(minimum));
    }
    return value;
}

// Runs the back-office seeder on the finished shop as its administrator.
DemoDebtExpenseReport seed_debts_and_expenses(const DemoShopReport& shop, std::int64_t expenses_per_day,
                                              std::uint64_t seed) {
    // Without shifts there are no evenings to book into, so an empty report comes back and its
    // shifts count of 0 keeps main from printing the back-office line.
    if (shop.sales.shifts == 0) return {};
    // Points the database connection at the file the shop seeder wrote before the back-office
    // seeder runs on it.
    Database::configure_path(shop.database_path, std::nullopt);
    // The session is issued from the administrator identity in the shop report and revoked on both
    // paths below.
    const UserRef admin = SessionRegistry::issue({shop.admin_id, shop.admin_username, u"admin"_s, false});
    DemoDebtExpenseReport report;
    try {
        report = DemoDebtExpenseSeeder({expenses_per_day, seed}, admin).run();
    } catch (...) {
        SessionRegistry::revoke(admin);
        Database::close_connection();
        throw;
    }
    SessionRegistry::revoke(admin);
    Database::close_connection();
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Creates a demo shop database through the program's own services."_s);
    parser.addHelpOption();
    parser.addOptions({
        {u"out"_s, u"Database file to create (must not exist yet)."_s, u"path"_s},
        {u"products"_s, u"Number of products (default 1000)."_s, u"count"_s, u"1000"_s},
        {u"members"_s, u"Number of members (default 0)."_s, u"count"_s, u"0"_s},
        {u"days"_s, u"Days of sales history, one cashier shift each (default 0)."_s, u"count"_s, u"0"_s},
        {u"sales-per-day"_s, u"Sales per day of history (default 0)."_s, u"count"_s, u"0"_s},
        {u"expenses-per-day"_s, u"Operating expenses booked each day of history (default 0)."_s, u"count"_s,
         u"0"_s},
        {u"returns-per-day"_s, u"Customer returns per day of history (default 0)."_s, u"count"_s, u"0"_s},
        {u"seed"_s, u"Seed of the generator (default 42)."_s, u"number"_s, u"42"_s},
        {u"admin-user"_s, u"User name of the administrator (default pemilik)."_s, u"name"_s, u"pemilik"_s},
        {u"admin-password"_s, u"Password of the administrator (default toko-demo-2026)."_s, u"password"_s,
         u"toko-demo-2026"_s},
        {u"import-csv"_s, u"Also write an import file of the articles that follow the seeded ones."_s,
         u"path"_s},
        {u"import-rows"_s, u"Rows of the import file (default 10000)."_s, u"count"_s, u"10000"_s},
        {u"counts"_s, u"Monthly stock counts after the history, one every 30 days (default 0)."_s, u"count"_s,
         u"0"_s},
        {u"purchases"_s, u"Weeks of purchase orders received through purchasing (default 0)."_s, u"weeks"_s,
         u"0"_s},
    });
    // Handles --help and unknown options itself, ending the program, before any work starts.
    parser.process(app);

    try {
        // --out has no default, and seeding cannot start without a target file.
        if (!parser.isSet(u"out"_s)) throw ValueError(u"--out is required."_s);
        DemoShopOptions options;
        options.database_path = parser.value(u"out"_s);
        options.products = count_option(parser, u"products"_s, 0);
        options.members = count_option(parser, u"members"_s, 0);
        // Range-checked as a signed number first, so seeds above the largest signed 64-bit value
        // cannot be given.
        options.seed = static_cast<std::uint64_t>(count_option(parser, u"seed"_s, 0));
        options.days = count_option(parser, u"days"_s, 0);
        options.sales_per_day = count_option(parser, u"sales-per-day"_s, 0);
        options.returns_per_day = count_option(parser, u"returns-per-day"_s, 0);
        // Both progress callbacks begin with a carriage return and so overwrite one stderr line;
        // the newline printed after seeding ends it.
        options.sales_progress = [](std::int64_t done, std::int64_t total) {
            print(stderr, u"\rsales %1 / %2"_s.arg(done).arg(total));
        };
        options.admin_username = parser.value(u"admin-user"_s);
        options.admin_password = parser.value(u"admin-password"_s);
        options.progress = [](std::int64_t done, std::int64_t total) {
            print(stderr, u"\rproducts %1 / %2"_s.arg(done).arg(total));
        };

        // The timer is read only after the back-office step, so the reported seconds cover the
        // shop and its debts and expenses.
        QElapsedTimer timer;
        timer.start();
        // Seeding runs before --expenses-per-day, --counts, --purchases and --import-rows are
        // parsed, so a bad value for any of them is reported only after this database file exists.
        const DemoShopReport report = DemoShopSeeder(options).run();
        // Debt payments and expenses in the evenings after each day of the history.
        const DemoDebtExpenseReport back_office =
            seed_debts_and_expenses(report, count_option(parser, u"expenses-per-day"_s, 0), options.seed);
        print(stderr, u"\n"_s);
        // Milliseconds become seconds with one decimal: 12345 ms prints as 12.3.
        print(stdout, u"Demo shop written to %1 in %2 s\n"_s.arg(report.database_path)
                          .arg(static_cast<double>(timer.elapsed()) / 1000.0, 0, 'f', 1));
        print(stdout,
              u"  administrator: %1 (password as given by --admin-password)\n"_s.arg(report.admin_username));
        print(stdout,
              u"  products: %1 (%2 with barcode, %3 with a pack unit, %4 with opening stock, %5 inactive)\n"_s
                  .arg(report.products)
                  .arg(report.with_barcode)
                  .arg(report.with_pack)
                  .arg(report.with_opening_stock)
                  .arg(report.inactive));
        if (report.members > 0) {
            print(stdout,
                  u"  members: %1 (%2 inactive)\n"_s.arg(report.members).arg(report.inactive_members));
        }

        // The cashier account line is printed only when a sales history exists.
        if (report.sales.sales > 0) {
            print(stdout, u"  cashier: kasir (password kasir-demo-2026)\n"_s);
            print(stdout,
                  u"  sales: %1 over %2 days (%3 with a member, %4 split, %5 on debt; %6 restocks)\n"_s
                      .arg(report.sales.sales)
                      .arg(report.sales.shifts)
                      .arg(report.sales.member_sales)
                      .arg(report.sales.split_sales)
                      .arg(report.sales.debt_sales)
                      .arg(report.sales.restocks));
        }

        if (report.returns.returns > 0) {
            print(stdout, u"  returns: %1 (%2 by the cashier with approval, %3 reducing a debt, %4 moving points)\n"_s
                              .arg(report.returns.returns)
                              .arg(report.returns.by_cashier)
                              .arg(report.returns.on_debt)
                              .arg(report.returns.with_points));
        }

        // The early return of seed_debts_and_expenses gives zero shifts, so this line is skipped
        // when the shop has no shifts.
        if (back_office.shifts > 0) {
            print(stdout, u"  debt payments: %1 (%2 in cash, %3 debts settled); expenses: %4 posted, %5 cancelled, "
                          u"%6 drafts, over %7 evening shifts\n"_s.arg(back_office.payments)
                              .arg(back_office.cash_payments)
                              .arg(back_office.settled)
                              .arg(back_office.expenses_posted)
                              .arg(back_office.expenses_cancelled)
                              .arg(back_office.expenses_draft)
                              .arg(back_office.shifts));
        }

        // Counts run after the sales history and back office, on a fresh connection and
        // administrator session.
        const std::int64_t monthly_counts = count_option(parser, u"counts"_s, 0);
        if (monthly_counts > 0) {
            Database::configure_path(report.database_path, std::nullopt);
            const UserRef admin = SessionRegistry::issue({report.admin_id, report.admin_username, u"admin"_s, false});
            DemoCountOptions counts;
            counts.counts = monthly_counts;
            counts.seed = options.seed;
            // The counts are anchored days + 1 days and 13 hours (46800 s) after opening_day();
            // with --days 30 that is 31 days and 13 hours later.
            const DemoCountReport counted = seed_stock_counts(
                counts, admin, DemoShopSeeder::opening_day().addDays(options.days + 1).addSecs(13 * 3600));
            // The session and connection end here, so each later step opens its own.
            SessionRegistry::revoke(admin);
            Database::close_connection();
            print(stdout, u"  stock counts: %1 (%2 items, %3 adjustments)\n"_s.arg(counted.counts)
                              .arg(counted.items)
                              .arg(counted.adjustments));
        }
        const std::int64_t purchase_weeks = count_option(parser, u"purchases"_s, 0);
        if (purchase_weeks > 0) {
            // Receives only the path and the administrator's id and name, not a session or open
            // connection from here.
            const DemoPurchaseReport purchases =
                seed_purchases(report.database_path, report.admin_id, report.admin_username, purchase_weeks,
                               options.seed);
            print(stdout, u"  purchases: %1 orders from %2 suppliers, %3 receipts (%4 lines, %5 with damage)\n"_s
                              .arg(purchases.orders)
                              .arg(purchases.suppliers)
                              .arg(purchases.receipts)
                              .arg(purchases.lines)
                              .arg(purchases.damaged_lines));
        }

        // The ledger check runs only when sales, counts or purchases wrote history; a shop with
        // only products and members skips it.
        if (report.sales.sales > 0 || monthly_counts > 0 || purchase_weeks > 0) {
            // The history must add up: every running figure agrees with its ledger.
            Database::configure_path(report.database_path, std::nullopt);
            const std::vector<LedgerDisagreement> disagreements = LedgerCheckModel().run();
            Database::close_connection();
            print(stdout, u"  ledger check: %1 disagreements\n"_s.arg(disagreements.size()));
            // Each disagreement's text goes to stderr, while the count above goes to stdout.
            for (const LedgerDisagreement& row : disagreements)
                print(stderr, u"    %1\n"_s.arg(row.text));
            // Any disagreement ends with exit status 1, and the import file below is then not
            // written.
            if (!disagreements.empty()) return 1;
        }

        if (parser.isSet(u"import-csv"_s)) {
            // The import file needs at least one row, unlike the other counts, which accept 0.
            const std::int64_t rows = count_option(parser, u"import-rows"_s, 1);
            // articles_after gets the shop's seed and product count so it can start where the
            // seeded catalogue ends.
            write_import_csv(parser.value(u"import-csv"_s),
                             articles_after(options.seed, options.products, rows));
            print(stdout,
                  u"  import file: %1 (%2 new products)\n"_s.arg(parser.value(u"import-csv"_s)).arg(rows));
        }
    } catch (const std::exception& error) {
        // Any std::exception, including usage errors from count_option, ends here with status 1;
        // the leading newline moves off a pending progress line.
        print(stderr, u"\ntalvor_demo_seed: %1\n"_s.arg(error_message(error)));
        return 1;
    }
    return 0;
}
