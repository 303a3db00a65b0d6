// checkout_crash_writer: writes sales into an existing shop in a loop until it is killed, for the
// test that kills it at random instants. Each sale's request key is "crash:<n>", n counting up from
// the first argument; it prints "attempt <n>" before and "done <n> <sale id> <replayed>" after each.
//
//   checkout_crash_writer <database> <cashier id> <cashier name> <first n> <product id>...

#include <QCoreApplication>
#include <cstdio>

#include "database/database.h"
#include "services/transaction_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;
using namespace talvor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fputs(
            "usage: checkout_crash_writer <database> <cashier id> <cashier name> <first n> <product id>...\n",
            stderr);
        return 2;
    }
    try {
        Database::configure_path(args[1], std::nullopt);
        const UserRef kasir = SessionRegistry::issue({args[2].toLongLong(), args[3], u"kasir"_s, false});
        const TransactionService sales(kasir);
        CartItems items;
        for (qsizetype i = 5; i < args.size(); ++i) {
            CartItem item;
            item.id = args[i].toLongLong();
            item.name = u"Barang %1"_s.arg(item.id);
            item.sale_unit = u"pcs"_s;
            item.price = item.regular_price = item.unit_price = 1000;
            item.qty = item.qty_base = 1 + (i % 3);
            items.push_back(item);
        }
        for (std::int64_t n = args[4].toLongLong();; ++n) {
            SaleRequest request;
            request.items = items;
            for (const CartItem& item : items)
                request.total += item.price * item.qty;
            request.cash = request.total;
            request.request_key = u"crash:%1"_s.arg(n);
            std::printf("attempt %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
            const SaleResult sale = sales.create(request);
            if (!sale.ok()) {
                std::fprintf(stderr, "refused %s\n", sale.error.value_or(QString()).toUtf8().constData());
                return 1;
            }
            std::printf("done %lld %lld %d\n", static_cast<long long>(n),
                        static_cast<long long>(*sale.transaction_id), sale.replayed ? 1 : 0);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error_message(error).toUtf8().constData());
        return 1;
    }
}
