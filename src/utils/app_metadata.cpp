/*
 * Builds the version text shown to users: a build number compiled in wins, then the
 * TALVOR_BUILD_NUMBER environment variable, then "dev", and display_version appends it in
 * parentheses after PRODUCT_VERSION.
 */
#include "utils/app_metadata.h"

namespace talvor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Two levels are needed: the outer macro expands its argument first, so the value is quoted rather
// than the macro's own name.
#define TALVOR_STRINGIFY_VALUE(value) #value
#define TALVOR_STRINGIFY(value) TALVOR_STRINGIFY_VALUE(value)

QString packaged_build_number() {
#ifdef TALVOR_BUILD_NUMBER
    // Accepts both a bare token (20260811.1) and a quoted string literal.
    QString value = QString::fromUtf8(TALVOR_STRINGIFY(TALVOR_BUILD_NUMBER)).trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value.trimmed();
#else
    return {};
#endif
}

}  // namespace

QString build_number() {
    const QString packaged = packaged_build_number();
    if (!packaged.isEmpty()) return packaged;
    const QString from_environment = qEnvironmentVariable("TALVOR_BUILD_NUMBER").trimmed();
    if (!from_environment.isEmpty()) return from_environment;
    return u"dev"_s;
}

QString display_version() {
    return PRODUCT_VERSION + u" (build "_s + build_number() + u')';
}

}  // namespace talvor
