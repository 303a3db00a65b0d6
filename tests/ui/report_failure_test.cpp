/*
 * Checks report_failure, which turns a caught failure into a message box and returns the text
 * shown. Refusals (ValueError, PermissionError) show their own sentence in a warning and are not
 * logged. Any other throw, even one that is not a class, is logged on the talvor.crash logger with
 * an error id and context. It is then shown in a critical box with the fallback sentence and that
 * id. The fixture collects crash log lines through a handler attached for each test's lifetime and
 * answers every box with a ScopedDialogResponder.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <memory>

#include "support/ui_application.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Constructed with LogLevel::Debug, it keeps the message of each record it is given so tests can
// read what was logged.
class CrashLines final : public LogHandler {
  public:
    CrashLines() : LogHandler(LogLevel::Debug) {}
    QStringList lines;

  protected:
    void write(const LogRecord& record) override { lines.append(record.message); }
};

class ReportFailureTest : public ::testing::Test, private testing::ApplicationFirst {
  protected:
    ReportFailureTest() : crash_(std::make_shared<CrashLines>()) {
        // Attached here and removed in the destructor, so each test sees only its own crash lines.
        get_logger(u"talvor.crash"_s).add_handler(crash_);
    }
    ~ReportFailureTest() override { get_logger(u"talvor.crash"_s).remove_handler(crash_); }

    ScopedDialogResponder responder_;
    std::shared_ptr<CrashLines> crash_;
    // The title shown on every box; its context and fallback sentence are read back as
    // report_.context and report_.fallback.
    const FailureReport report_{u"Nonaktifkan Produk"_s, u"product_deactivate"_s,
                                u"Produk tidak dapat dinonaktifkan. Muat ulang data dan coba kembali."_s};
};

// "<fallback>\nKode error: <8 hex>", and the code is the one logged under the context.
void expect_fault_text(const QString& shown, const QString& fallback, const QStringList& logged,
                       const QString& context) {
    // The code must be eight uppercase hex digits ending the text.
    static const QRegularExpression code(u"\\nKode error: ([0-9A-F]{8})$"_s);
    ASSERT_TRUE(shown.startsWith(fallback)) << shown.toStdString();
    const QRegularExpressionMatch match = code.match(shown);
    ASSERT_TRUE(match.hasMatch()) << shown.toStdString();
    // Exactly one crash line must exist, carrying both the same code and the context.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(u"error_id="_s + match.captured(1))) << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains(u"context="_s + context)) << logged.first().toStdString();
}

TEST_F(ReportFailureTest, RefusalsShowTheirOwnSentenceUnlogged) {
    const std::vector<std::function<void()>> refusals{
        [] { throw ValueError(u"Alasan wajib diisi."_s); },
        [] { throw PermissionError(u"Akun Anda tidak memiliki izin."_s); },
    };
    const QStringList sentences{u"Alasan wajib diisi."_s, u"Akun Anda tidak memiliki izin."_s};
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        SCOPED_TRACE(sentences.at(int(i)).toStdString());
        // Caught by type, and caught with catch (...): the same box.
        try {
            refusals[i]();
        } catch (const std::exception& error) {
            EXPECT_EQ(report_failure(nullptr, report_, error), sentences.at(int(i)));
        }
        try {
            refusals[i]();
        } catch (...) {
            EXPECT_EQ(report_failure(nullptr, report_), sentences.at(int(i)));
        }
        // Both reports must raise a warning box with the same title and sentence.
        ASSERT_EQ(responder_.count(), 2);
        for (const DialogRequest& request : responder_.requests()) {
            EXPECT_EQ(request.kind, DialogKind::Warning);
            EXPECT_EQ(request.title, u"Nonaktifkan Produk"_s);
            EXPECT_EQ(request.text, sentences.at(int(i)));
        }
        responder_.clear();
    }
    // No refusal may reach the crash log.
    EXPECT_TRUE(crash_->lines.isEmpty());
}

TEST_F(ReportFailureTest, FaultsAreLoggedAndShownWithTheirCode) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString type;
    };
    const Case cases[] = {
        // A constraint text must never reach the user as it stands.
        {"database", [] { throw IntegrityError(u"UNIQUE constraint failed: products.barcode"_s); },
         u"IntegrityError"_s},
        {"standard", [] { throw std::runtime_error("disk I/O error"); }, u"RuntimeError"_s},
        {"not an exception class", [] { throw 42; }, u"UnknownException"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so each case counts only its own log line and box.
        crash_->lines.clear();
        responder_.clear();
        QString shown;
        try {
            c.fail();
        } catch (...) {
            // The report is made inside catch (...), with no exception object passed.
            shown = report_failure(nullptr, report_);
        }
        expect_fault_text(shown, report_.fallback, crash_->lines, report_.context);
        // The database's constraint wording must not leak into the box.
        EXPECT_FALSE(shown.contains(u"constraint"_s));
        ASSERT_EQ(responder_.count(), 1);
        EXPECT_EQ(responder_.last().kind, DialogKind::Critical);
        EXPECT_EQ(responder_.last().title, u"Nonaktifkan Produk"_s);
        EXPECT_EQ(responder_.last().text, shown);
    }
}

TEST_F(ReportFailureTest, AFaultMayCarryItsOwnTitleAndTheGenericSentence) {
    // The fallback is empty, and the fourth field gives the fault title Error. A fault then shows
    // the generic sentence under that title.
    const FailureReport save{u"Gagal"_s, u"product_save"_s, {}, u"Error"_s};
    // The fault is passed as an exception_ptr rather than reported from inside a catch block.
    const std::exception_ptr fault = std::make_exception_ptr(DatabaseError(u"database is locked"_s));
    const QString shown = report_failure(nullptr, save, fault);
    expect_fault_text(shown, u"Operasi tidak dapat diselesaikan."_s, crash_->lines, u"product_save"_s);
    EXPECT_EQ(responder_.last().title, u"Error"_s);

    // A refusal keeps the first title.
    report_failure(nullptr, save, ValueError(u"Nama produk wajib diisi."_s));
    // The refusal is shown as a warning with its own sentence.
    EXPECT_EQ(responder_.last().kind, DialogKind::Warning);
    EXPECT_EQ(responder_.last().title, u"Gagal"_s);
    EXPECT_EQ(responder_.last().text, u"Nama produk wajib diisi."_s);
}

}  // namespace
}  // namespace talvor::ui
