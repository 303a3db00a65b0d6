/*
 * Shows a receipt as HTML or plain text in a read-only browser on white paper whose width comes
 * from the receipt font. Both show methods size the paper before setting the content, so the text
 * is laid out at the new width.
 */
#include "ui/widgets/receipt_paper_view.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QtMath>

#include "ui/utils/receipt_document.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

ReceiptPaperView::ReceiptPaperView(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The theme pads input fields; the paper has no padding of its own, or its width would clip the text.
    setStyleSheet(u"talvor--ui--ReceiptPaperView { background: #ffffff; color: #111111; padding: 0px; }"_s);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ReceiptPaperView::show_receipt(const QString& html, int chars, double point_size) {
    fit_width(chars, point_size);
    setHtml(html);
}

void ReceiptPaperView::show_plain(const QString& text, int chars, double point_size) {
    fit_width(chars, point_size);
    setPlainText(text);
}

void ReceiptPaperView::fit_width(int chars, double point_size) {
    QFont font(receipt_font_family());
    font.setPointSizeF(point_size);
    // The paper is `chars` zeros in the receipt font plus the document margin on each side,
    // rounded up; for example 32 characters at 7 pixels each with a 4-pixel margin gives 224 + 8 =
    // 232.
    const int paper_width =
        qCeil(QFontMetricsF(font).horizontalAdvance(QString(chars, u'0')) + 2 * document()->documentMargin());
    setLineWrapColumnOrWidth(paper_width);
    // The widget is wider than the paper by the vertical scroll bar, the frame on both sides and 2
    // more pixels.
    setFixedWidth(paper_width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth() + 2);
}

}  // namespace talvor::ui
