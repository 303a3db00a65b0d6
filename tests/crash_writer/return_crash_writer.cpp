// return_crash_writer: returns goods of existing sales in a loop until it is killed or nothing is left,
// for the test that kills it at random instants. Attempt n returns one unit of the sales' units in
// order (every line of a sale, twenty units a line) with the request key "retur:<n>" and a cash refund
// for whatever the sale's debt does not absorb; it prints "attempt <n>" before and
// "done <n> <return id> <replayed>" after each, and "exhausted" when the sales are used up.
//
//   return_crash_writer <database> <admin id> <admin name> <first n> <sale id>...

#include <QCoreApplication>
#include <cstdio>

#include "database/database.h"
#include "services/return_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;
using namespace talvor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fputs("usage: return_crash_writer <database> <admin id> <admin name> <first n> <sale id>...\n", stderr);
        return 2;
    }
    try {
        Database::configure_path(args[1], std::nullopt);
        const UserRef admin = SessionRegistry::issue({args[2].toLongLong(), args[3], u"admin"_s, false});
        const ReturnService returns(admin);
        std::vector<std::int64_t> sales;
        for (qsizetype i = 5; i < args.size(); ++i)
            sales.push_back(args[i].toLongLong());
        constexpr std::int64_t kUnitsPerLine = 20;
        for (std::int64_t n = args[4].toLongLong();; ++n) {
            const std::int64_t unit = n - 1;
            std::int64_t sale_index = 0;
            std::int64_t within = unit;
            std::vector<ReturnableLine> lines;
            for (; sale_index < static_cast<std::int64_t>(sales.size()); ++sale_index) {
                lines = returns.get_items(sales[static_cast<std::size_t>(sale_index)]);
                const auto units = static_cast<std::int64_t>(lines.size()) * kUnitsPerLine;
                if (within < units) break;
                within -= units;
            }
            if (sale_index == static_cast<std::int64_t>(sales.size())) {
                std::puts("exhausted");
                return 0;
            }
            ReturnRequest request;
            request.transaction_id = sales[static_cast<std::size_t>(sale_index)];
            request.items = {{lines[static_cast<std::size_t>(within / kUnitsPerLine)].id, 1}};
            request.reason = u"Uji putus daya"_s;
            request.refund_method = u"Cash"_s;
            request.request_key = u"retur:%1"_s.arg(n);
            std::printf("attempt %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
            const ReturnResult result = returns.process_return(request);
            if (!result.ok()) {
                std::fprintf(stderr, "refused %lld %s\n", static_cast<long long>(n),
                             result.error.value_or(QString()).toUtf8().constData());
                return 1;
            }
            std::printf("done %lld %lld %d\n", static_cast<long long>(n),
                        static_cast<long long>(result.stored->id), result.replayed ? 1 : 0);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error_message(error).toUtf8().constData());
        return 1;
    }
}
