/*
 * Routes every message box, file dialog and input prompt through one check. If a responder
 * function is installed in the process-wide slot, it answers the prompt. If the platform is
 * offscreen or minimal, the prompt is cancelled with a logged warning. Otherwise the real Qt
 * dialog runs. Each public helper first builds a DialogRequest describing its prompt, passes it to
 * answer_without_showing and falls back to QMessageBox, QFileDialog or QInputDialog on nullopt.
 * ScopedDialogResponder puts its own answer method in the slot for its lifetime and puts the
 * previous responder back when destroyed, so nested scopes must end in reverse order of creation.
 */
#include "ui/utils/dialog_seam.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// A function-local static, so the slot is built on first use and shared by every caller; an empty
// function means no responder is installed.
DialogResponder& responder_slot() {
    static DialogResponder responder;
    return responder;
}

// Names come out in the table's fixed order, not the order the flags were combined; e.g. No|Yes
// gives ["Yes", "No"], and NoButton gives an empty list.
QStringList standard_button_names(QMessageBox::StandardButtons buttons) {
    static const std::pair<QMessageBox::StandardButton, const char*> kNames[] = {
        {QMessageBox::Ok, "Ok"},           {QMessageBox::Save, "Save"},
        {QMessageBox::SaveAll, "SaveAll"}, {QMessageBox::Open, "Open"},
        {QMessageBox::Yes, "Yes"},         {QMessageBox::YesToAll, "YesToAll"},
        {QMessageBox::No, "No"},           {QMessageBox::NoToAll, "NoToAll"},
        {QMessageBox::Abort, "Abort"},     {QMessageBox::Retry, "Retry"},
        {QMessageBox::Ignore, "Ignore"},   {QMessageBox::Close, "Close"},
        {QMessageBox::Cancel, "Cancel"},   {QMessageBox::Discard, "Discard"},
        {QMessageBox::Help, "Help"},       {QMessageBox::Apply, "Apply"},
        {QMessageBox::Reset, "Reset"},     {QMessageBox::RestoreDefaults, "RestoreDefaults"},
    };
    QStringList names;
    for (const auto& [button, name] : kNames) {
        if (buttons.testFlag(button)) names.append(QString::fromLatin1(name));
    }
    return names;
}

// Without a display nobody can answer a modal box, and a test would hang forever: refuse instead.
bool nobody_can_answer() {
    // Only these two platform names count; any other platform lets the real dialog be shown.
    return QGuiApplication::platformName() == u"offscreen"_s ||
           QGuiApplication::platformName() == u"minimal"_s;
}

// Three outcomes: the responder's answer when one is installed, a cancel answer on a headless
// platform, or nullopt, which tells the caller to show the real dialog. The responder is checked
// first, so tests on an offscreen platform still get their own answers.
std::optional<DialogAnswer> answer_without_showing(const DialogRequest& request) {
    if (auto& responder = responder_slot()) return responder(request);
    if (nobody_can_answer()) {
        // The kind is logged as its enum number counted from Information as 0; e.g. a Question
        // prompt logs kind=3.
        get_logger(u"talvor"_s)
            .warning(u"dialog without responder cancelled title=%1 kind=%2"_s.arg(request.title)
                         .arg(static_cast<int>(request.kind)));
        return DialogAnswer::cancel();
    }
    return std::nullopt;
}

// Falls back from the parent's top-level screen to the screen under the pointer, then to the
// primary screen; center_on_screen does nothing when even that is null.
QScreen* screen_for(const QWidget* parent) {
    if (parent && parent->window() && parent->window()->screen()) return parent->window()->screen();
    if (QScreen* under_pointer = QGuiApplication::screenAt(QCursor::pos())) return under_pointer;
    return QGuiApplication::primaryScreen();
}

void center_on_screen(QWidget* box, const QWidget* parent) {
    QScreen* screen = screen_for(parent);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame size includes the window decorations and is capped to the available area, while
    // the client size is capped separately, so the box is never larger than the area.
    QSize size = box->frameGeometry().size().boundedTo(area.size());
    box->resize(box->size().boundedTo(area.size()));
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(area.center());
    // Clamp so the title bar never leaves the visible area.
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
    box->move(frame.topLeft());
    // Raising and activating bring the moved box to the front and give it focus.
    box->raise();
    box->activateWindow();
}

// setTextFormat on the box covers the main text, and both labels are also reached by their
// internal object names so markup in user data is shown literally. It runs after the texts are
// set, so any label those setters created is already a child.
void make_plain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    for (auto* label : box.findChildren<QLabel*>()) {
        if (label->objectName() == u"qt_msgbox_label"_s ||
            label->objectName() == u"qt_msgbox_informativelabel"_s)
            label->setTextFormat(Qt::PlainText);
    }
}

// With no custom buttons, the standard flags are expanded to names and the standard default is
// copied; with custom buttons, the texts and their indices are copied instead. escape_button,
// object_name and center_on_screen are not part of the request.
DialogRequest to_dialog_request(const MessageRequest& request) {
    DialogRequest out;
    out.kind = DialogKind::Message;
    out.parent = request.parent;
    out.icon = request.icon;
    out.title = request.title;
    out.text = request.text;
    out.informative_text = request.informative_text;
    if (request.buttons.isEmpty()) {
        out.buttons = standard_button_names(request.standard_buttons);
        out.standard_buttons = request.standard_buttons;
        out.default_button = request.default_button;
    } else {
        out.buttons = request.buttons;
        out.default_index = request.default_index;
        out.escape_index = request.escape_index;
    }
    out.application_modal = request.application_modal;
    out.stay_on_top = request.stay_on_top;
    return out;
}

MessageResult run_message_box(const MessageRequest& request) {
    QMessageBox box(request.parent);
    if (!request.object_name.isEmpty()) box.setObjectName(request.object_name);
    box.setIcon(request.icon);
    box.setWindowTitle(request.title);
    box.setText(request.text);
    if (!request.informative_text.isEmpty()) box.setInformativeText(request.informative_text);
    make_plain(box);
    if (request.application_modal) box.setWindowModality(Qt::ApplicationModal);
    if (request.stay_on_top) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // Holds the created buttons in request order so the clicked one maps back to its index; it
    // stays empty for standard buttons, which is how the result code tells the two cases apart.
    std::vector<QPushButton*> custom;
    if (request.buttons.isEmpty()) {
        box.setStandardButtons(request.standard_buttons);
        if (request.default_button != QMessageBox::NoButton) box.setDefaultButton(request.default_button);
        if (request.escape_button != QMessageBox::NoButton) box.setEscapeButton(request.escape_button);
    } else {
        for (int i = 0; i < request.buttons.size(); ++i) {
            // Only the escape index gets RejectRole; every other button, the default included,
            // gets AcceptRole.
            const auto role = i == request.escape_index ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
            custom.push_back(box.addButton(request.buttons.at(i), role));
        }
        // Indices outside 0..size-1, including the usual -1, set no default or escape button.
        if (request.default_index >= 0 && request.default_index < int(custom.size()))
            box.setDefaultButton(custom[std::size_t(request.default_index)]);
        if (request.escape_index >= 0 && request.escape_index < int(custom.size()))
            box.setEscapeButton(custom[std::size_t(request.escape_index)]);
    }
    // The zero-delay timer runs inside exec's event loop, after the box is shown. The QPointer and
    // the timer's context object both skip the call once the box is gone.
    if (request.center_on_screen) {
        QPointer<QMessageBox> guard(&box);
        QWidget* parent = request.parent;
        QTimer::singleShot(0, &box, [guard, parent] {
            if (guard) center_on_screen(guard, parent);
        });
    }

    // For standard buttons, exec returns the button value; when clickedButton is set, it overrides
    // that code through standardButton.
    const int code = box.exec();
    MessageResult result;
    if (custom.empty()) {
        result.button = static_cast<QMessageBox::StandardButton>(code);
        if (auto* clicked = box.clickedButton()) result.button = box.standardButton(clicked);
        return result;
    }
    // Starts from the escape index, so a box closed without any custom button clicked reports
    // escape_index, which is -1 when none was given.
    result.index = request.escape_index;
    for (std::size_t i = 0; i < custom.size(); ++i) {
        if (box.clickedButton() == custom[i]) result.index = int(i);
    }
    return result;
}

// Shared path for the fixed-icon helpers. It offers standard buttons only and shows the responder
// a request tagged with the caller's kind instead of Message.
QMessageBox::StandardButton simple_box(QMessageBox::Icon icon, DialogKind kind, QWidget* parent,
                                       const QString& title, const QString& text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton default_button) {
    MessageRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.standard_buttons = buttons;
    request.default_button = default_button;
    DialogRequest seen = to_dialog_request(request);
    seen.kind = kind;
    if (auto answer = answer_without_showing(seen)) {
        if (answer->button != QMessageBox::NoButton) return answer->button;
        // Closing a box without an explicit answer picks its escape choice.
        if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
        if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
    }
    return run_message_box(request).button;
}

// For input prompts the label travels in the request's text field.
DialogRequest input_request(DialogKind kind, QWidget* parent, const QString& title, const QString& label) {
    DialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.text = label;
    return request;
}

// The caption goes to title and dir to directory; existing_directory passes an empty filter.
DialogRequest file_request(DialogKind kind, QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) {
    DialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.directory = dir;
    request.filter = filter;
    return request;
}

}  // namespace

// Returns the old responder so the caller can put it back later; an empty function reverts to the
// real dialogs, or to the headless cancel.
DialogResponder set_responder(DialogResponder responder) {
    return std::exchange(responder_slot(), std::move(responder));
}

bool has_responder() {
    return static_cast<bool>(responder_slot());
}

// The empty handler makes answer fall back to the queue.
ScopedDialogResponder::ScopedDialogResponder() : ScopedDialogResponder(DialogResponder{}) {}

ScopedDialogResponder::ScopedDialogResponder(DialogResponder handler) : handler_(std::move(handler)) {
    // The slot holds a lambda capturing this, so the object must stay alive while installed; the
    // destructor takes it out again.
    previous_ = set_responder([this](const DialogRequest& request) { return answer(request); });
}

ScopedDialogResponder::ScopedDialogResponder(std::vector<DialogAnswer> queued_answers)
    : ScopedDialogResponder() {
    // Assigned in the body because a delegating constructor cannot also initialise members.
    queue_ = std::move(queued_answers);
}

ScopedDialogResponder::~ScopedDialogResponder() {
    set_responder(std::move(previous_));
}

// Appended at the back, so it is used after any answers already queued.
void ScopedDialogResponder::enqueue(DialogAnswer answer) {
    queue_.push_back(std::move(answer));
}

DialogRequest ScopedDialogResponder::last() const {
    return requests_.empty() ? DialogRequest{} : requests_.back();
}

// Every request is recorded before it is answered, even when a handler answers it. A handler takes
// precedence over the queue; otherwise answers are used front first. E.g. a queue [Yes, No]
// answers the first prompt Yes, the second No and the third with a cancel.
DialogAnswer ScopedDialogResponder::answer(const DialogRequest& request) {
    requests_.push_back(request);
    if (handler_) return handler_(request);
    if (queue_.empty()) return DialogAnswer::cancel();
    DialogAnswer next = std::move(queue_.front());
    queue_.erase(queue_.begin());
    return next;
}

// The result is dropped; Ok is the only button and the default.
void information(QWidget* parent, const QString& title, const QString& text) {
    simple_box(QMessageBox::Information, DialogKind::Information, parent, title, text, QMessageBox::Ok,
               QMessageBox::Ok);
}

void warning(QWidget* parent, const QString& title, const QString& text) {
    simple_box(QMessageBox::Warning, DialogKind::Warning, parent, title, text, QMessageBox::Ok,
               QMessageBox::Ok);
}

void critical(QWidget* parent, const QString& title, const QString& text) {
    simple_box(QMessageBox::Critical, DialogKind::Critical, parent, title, text, QMessageBox::Ok,
               QMessageBox::Ok);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    return simple_box(QMessageBox::Question, DialogKind::Question, parent, title, text, buttons,
                      default_button);
}

// Any result other than Yes is false, including a cancelled answer, which simple_box resolves to
// No.
bool confirm(QWidget* parent, const QString& title, const QString& text) {
    return question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// A responder's answer is resolved against the request. For standard buttons, NoButton becomes
// escape_button, which may itself be NoButton. For custom buttons, an index outside the list
// becomes escape_index. E.g. buttons [A, B], escape_index 1 and answer index 5 give index 1.
MessageResult show_message(const MessageRequest& request) {
    if (auto answer = answer_without_showing(to_dialog_request(request))) {
        MessageResult result;
        if (request.buttons.isEmpty()) {
            result.button = answer->button != QMessageBox::NoButton ? answer->button : request.escape_button;
        } else {
            const bool valid = answer->index >= 0 && answer->index < request.buttons.size();
            result.index = valid ? answer->index : request.escape_index;
        }
        return result;
    }
    return run_message_box(request);
}

// A cancel answer carries an empty path, the same as QFileDialog returns when cancelled.
QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (auto answer =
            answer_without_showing(file_request(DialogKind::OpenFile, parent, caption, dir, filter)))
        return answer->path;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (auto answer =
            answer_without_showing(file_request(DialogKind::SaveFile, parent, caption, dir, filter)))
        return answer->path;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
    if (auto answer =
            answer_without_showing(file_request(DialogKind::ExistingDirectory, parent, caption, dir, {})))
        return answer->path;
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                  const QString& text) {
    DialogRequest request = input_request(DialogKind::TextInput, parent, title, label);
    request.initial_text = text;
    // The answer's text is returned unchecked, so a cancel answer, whose text is nullopt, reads as
    // cancelled.
    if (auto answer = answer_without_showing(request)) return answer->text;
    bool ok = false;
    // ok stays false on cancel, which separates a cancel from an empty entry.
    QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QString> multiline_text_input(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text) {
    DialogRequest request = input_request(DialogKind::MultiLineTextInput, parent, title, label);
    request.initial_text = text;
    if (auto answer = answer_without_showing(request)) return answer->text;
    bool ok = false;
    QString value = QInputDialog::getMultiLineText(parent, title, label, text, &ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<int> item_input(QWidget* parent, const QString& title, const QString& label,
                              const QStringList& items, int current) {
    DialogRequest request = input_request(DialogKind::ItemInput, parent, title, label);
    request.items = items;
    request.current_item = current;
    if (auto answer = answer_without_showing(request)) {
        // Anything outside the list, including the -1 of a cancel answer, reads as cancelled.
        if (answer->index < 0 || answer->index >= items.size()) return std::nullopt;
        return answer->index;
    }
    bool ok = false;
    // The combo is not editable, so the chosen text is one of the items; indexOf maps it back and
    // gives the first match when items repeat.
    const QString chosen = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) return std::nullopt;
    const int index = int(items.indexOf(chosen));
    if (index < 0) return std::nullopt;
    return index;
}

}  // namespace talvor::ui
