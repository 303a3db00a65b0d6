#pragma once

// Every message box, file dialog and input prompt of the program passes through here, so tests can answer
// them without anything being shown. Never call QMessageBox/QFileDialog/QInputDialog statics elsewhere.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace talvor::ui {

enum class DialogKind {
    Information,
    Warning,
    Critical,
    Question,
    Message,  // show_message: custom buttons, informative text, flags
    OpenFile,
    SaveFile,
    ExistingDirectory,
    TextInput,
    MultiLineTextInput,
    ItemInput,
};

// A message box with its own button texts ("Buat Database Baru" / "Batal") or standard buttons.
struct MessageRequest {
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;              // shown as plain text
    QString informative_text;  // shown as plain text; empty for none
    // Custom buttons, in order of appearance. When empty, standard_buttons is used instead.
    QStringList buttons;
    int default_index = -1;  // index into buttons
    int escape_index = -1;   // index into buttons; the answer when the box is closed
    QMessageBox::StandardButtons standard_buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QMessageBox::StandardButton escape_button = QMessageBox::NoButton;
    bool application_modal = false;
    bool stay_on_top = false;
    // Centre on the parent's screen (else the screen under the pointer, else the primary one), shrunk
    // and clamped to its available area, then raised and activated.
    bool center_on_screen = false;
    QString object_name;
};

// What the user chose. For custom buttons `index` is set (-1 when the box was closed without an escape
// button); for standard buttons `button` is set.
struct MessageResult {
    int index = -1;
    QMessageBox::StandardButton button = QMessageBox::NoButton;

    bool clicked(int button_index) const { return index == button_index && index >= 0; }
};

// One prompt as the test responder sees it.
struct DialogRequest {
    DialogKind kind = DialogKind::Information;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;  // caption for file dialogs
    QString text;   // label for input prompts
    QString informative_text;
    // Button texts as shown: the custom texts, or the standard buttons' names ("Yes", "No", "Ok", ...).
    QStringList buttons;
    QMessageBox::StandardButtons standard_buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    int default_index = -1;
    int escape_index = -1;
    bool application_modal = false;
    bool stay_on_top = false;
    QString directory;     // file dialogs: start folder or suggested file
    QString filter;        // file dialogs
    QString initial_text;  // input prompts
    QStringList items;     // item prompt
    int current_item = -1;
};

// The test's answer. Unset fields mean "cancelled": no button, no path, no text.
struct DialogAnswer {
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    int index = -1;  // custom button or chosen item
    QString path;
    std::optional<QString> text;  // input prompts; nullopt = cancelled

    static DialogAnswer standard(QMessageBox::StandardButton b) { return {b, -1, {}, {}}; }
    static DialogAnswer custom(int i) { return {QMessageBox::NoButton, i, {}, {}}; }
    static DialogAnswer file(const QString& p) { return {QMessageBox::NoButton, -1, p, {}}; }
    static DialogAnswer input(const QString& t) { return {QMessageBox::NoButton, -1, {}, t}; }
    static DialogAnswer item(int i) { return {QMessageBox::NoButton, i, {}, {}}; }
    static DialogAnswer cancel() { return {}; }
};

using DialogResponder = std::function<DialogAnswer(const DialogRequest&)>;

// Replaces the real dialogs; pass an empty function to restore them. Returns the previous responder.
DialogResponder set_responder(DialogResponder responder);
bool has_responder();

// Installs a responder for its lifetime and records every request. Without a handler, each prompt gets
// the next queued answer; when the queue is empty, a cancel (Escape) answer.
class ScopedDialogResponder {
  public:
    ScopedDialogResponder();
    explicit ScopedDialogResponder(DialogResponder handler);
    explicit ScopedDialogResponder(std::vector<DialogAnswer> queued_answers);
    ~ScopedDialogResponder();
    ScopedDialogResponder(const ScopedDialogResponder&) = delete;
    ScopedDialogResponder& operator=(const ScopedDialogResponder&) = delete;

    void enqueue(DialogAnswer answer);
    const std::vector<DialogRequest>& requests() const { return requests_; }
    // The last request, or a default one when nothing was asked (check count() first).
    DialogRequest last() const;
    int count() const { return static_cast<int>(requests_.size()); }
    void clear() { requests_.clear(); }

  private:
    DialogAnswer answer(const DialogRequest& request);

    DialogResponder handler_;
    std::vector<DialogAnswer> queue_;
    std::vector<DialogRequest> requests_;
    DialogResponder previous_;
};

// Message boxes. Plain text only.
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                            QMessageBox::No,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);
// Yes/No question with No as default; true only for Yes.
bool confirm(QWidget* parent, const QString& title, const QString& text);
MessageResult show_message(const MessageRequest& request);

// File dialogs: the chosen path, empty when cancelled.
QString open_file_name(QWidget* parent, const QString& caption, const QString& dir = {},
                       const QString& filter = {});
QString save_file_name(QWidget* parent, const QString& caption, const QString& dir = {},
                       const QString& filter = {});
QString existing_directory(QWidget* parent, const QString& caption, const QString& dir = {});

// Input prompts: nullopt when cancelled.
std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                  const QString& text = {});
std::optional<QString> multiline_text_input(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text = {});
// The chosen item's index, nullopt when cancelled.
std::optional<int> item_input(QWidget* parent, const QString& title, const QString& label,
                              const QStringList& items, int current = 0);

}  // namespace talvor::ui
