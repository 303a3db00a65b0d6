#include <QString>
#include <cstdio>
#include <exception>

#include "utils/app_metadata.h"
#include "utils/app_paths.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace {

int report_startup_failure(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    talvor::shutdown_logging();
    return 1;
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    using namespace talvor;
    try {
        // Folders and logging come first so that every later failure leaves a trace in the log.
        const AppPaths paths = AppPaths::configure(AppPaths::default_paths());
        paths.ensure_writable_directories();
        configure_logging(paths);
        install_exception_hooks();

        Logger& startup = get_logger(u"talvor.startup"_s);
        startup.info(u"startup begin product=%1 version=%2 build=%3"_s.arg(PRODUCT_NAME, PRODUCT_VERSION,
                                                                           build_number()));

        startup.info(u"shutdown completed during startup path"_s);
        shutdown_logging();
        return 0;
    } catch (const std::exception& error) {
        return report_startup_failure(safe_user_error(u"application_startup"_s, error));
    } catch (...) {
        return report_startup_failure(safe_user_error(u"application_startup"_s, std::current_exception()));
    }
}
