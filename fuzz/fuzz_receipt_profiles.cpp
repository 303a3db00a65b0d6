// The receipt profiles as stored in the settings (JSON text), read, normalised, checked and written back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "services/receipt_profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvor;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        SettingsMap settings;
        // The fuzzed text is stored as the profile list, beside a fixed active profile name, so
        // both loading and the active-profile lookup read it.
        settings.insert(QStringLiteral("receipt_profiles"), text);
        settings.insert(QStringLiteral("active_receipt_profile"), QStringLiteral("58mm"));
        const std::vector<ReceiptProfile> profiles = load_receipt_profiles(settings);
        // Each profile the loader yields is then validated and measured for margins and printable
        // width.
        for (const ReceiptProfile& profile : profiles) {
            validate_receipt_profile(profile);
            receipt_margins_mm(profile);
            receipt_printable_width_mm(profile);
        }
        serialize_receipt_profiles(profiles);
        active_receipt_profile(settings);
        // The raw text also goes straight to the row parser and to the label shortener.
        parse_receipt_row(text);
        short_receipt_label(text);
    } catch (const std::exception&) {
    }
    return 0;
}
