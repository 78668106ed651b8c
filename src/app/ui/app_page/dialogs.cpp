#include "ui/app_page/dialogs.h"

#include "l10n.h"
#include "ui/style/tokens.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace veyra::app_page {
namespace {

QLabel* plainLabel(const QString& text, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

} // namespace

QString elideLines(const QString& text, const QFont& font, int width, int lines) {
    if (lines <= 0 || width <= 0) return {};
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int from = line.textStart();
        const bool last = n == lines - 1;
        if (last && from + line.textLength() < text.size()) {
            const QString rest = text.mid(from).simplified();
            out += QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out += text.mid(from, line.textLength());
    }
    layout.endLayout();
    return out;
}

ReplyDialog::ReplyDialog(const QString& reviewText, const QString& draft, QWidget* parent) : QDialog(parent) {
    setWindowTitle(t("Yoruma cevap ver", "Reply to review"));
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(style::space::m);

    auto* quote = plainLabel({}, style::color::muted);
    quote->setAccessibleName(t("Yorum", "Review"));
    const int inner = 520 - 2 * column->contentsMargins().left();
    quote->setText(
        elideLines(QStringLiteral("\"") + reviewText + QStringLiteral("\""), quote->font(), inner, 4));
    column->addWidget(quote);

    field_ = new QPlainTextEdit;
    field_->setObjectName(QStringLiteral("replyField"));
    field_->setAccessibleName(t("Cevap", "Reply"));
    field_->setTabChangesFocus(true);
    // Five lines inside whatever frame and padding the look gives the box.
    field_->ensurePolished();
    const QFontMetrics fm(field_->font());
    QStyleOptionFrame frame;
    frame.initFrom(field_);
    frame.rect = QRect(0, 0, 400, 400);
    const int framing = frame.rect.height() -
                        field_->style()->subElementRect(QStyle::SE_FrameContents, &frame, field_).height();
    field_->setFixedHeight(fm.lineSpacing() * 5 + 2 * int(field_->document()->documentMargin()) +
                           std::max(framing, 2 * field_->frameWidth()));
    field_->setPlainText(draft.left(maxLength));
    field_->moveCursor(QTextCursor::End);
    column->addWidget(field_);

    counter_ = plainLabel({}, style::color::muted);
    counter_->setAlignment(Qt::AlignRight);
    column->addWidget(counter_);

    column->addWidget(plainLabel(
        t("Cevap mağazada herkese açık yayınlanır.", "The reply is published publicly on the store."),
        style::color::warn));

    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(t("Vazgeç", "Cancel"), QDialogButtonBox::RejectRole);
    publish_ = buttons->addButton(t("Yayınla", "Publish"), QDialogButtonBox::AcceptRole);
    publish_->setObjectName(QStringLiteral("publishReply"));
    cancel->setAutoDefault(false);
    publish_->setAutoDefault(false);
    column->addWidget(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ctrl+Enter publishes from the text field.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* publishKeys = new QShortcut(keys, this);
        connect(publishKeys, &QShortcut::activated, publish_, [this] {
            if (publish_->isEnabled()) publish_->click();
        });
    }
    connect(publish_, &QPushButton::clicked, this, [this] {
        if (!replyText().isEmpty()) accept();
    });
    connect(field_->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { insertEnd_ = position + added; });
    connect(field_, &QPlainTextEdit::textChanged, this, &ReplyDialog::limit);
    limit();
    field_->setFocus();
}

void ReplyDialog::limit() {
    QString text = field_->toPlainText();
    if (text.size() > maxLength) {
        // The excess goes from what was just typed or pasted, never from text already there.
        int end = std::clamp(insertEnd_, 0, int(text.size()));
        int start = std::max(end - int(text.size() - maxLength), 0);
        if (start > 0 && text.at(start - 1).isHighSurrogate()) --start;
        const QSignalBlocker block(field_);
        QTextCursor cut(field_->document());
        cut.setPosition(start);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        field_->setTextCursor(cut);
        text = field_->toPlainText();
    }
    counter_->setText(QString::number(text.size()) + QStringLiteral(" / ") + QString::number(maxLength));
    counter_->setAccessibleName(counter_->text());
}

QString ReplyDialog::replyText() const {
    return field_->toPlainText().trimmed();
}

QString ReplyDialog::typedText() const {
    return field_->toPlainText();
}

SampleReportDialog::SampleReportDialog(const QString& cause, QWidget* parent) : QDialog(parent) {
    setWindowTitle(cause.simplified());
    auto* column = new QVBoxLayout(this);

    auto* heading = plainLabel({}, style::color::text);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setText(elideLines(cause, bold, 900, 2));
    heading->setAccessibleName(cause);
    column->addWidget(heading);

    body_ = new QStackedWidget;
    body_->setFixedSize(900, 520);
    auto* waiting = new QWidget;
    auto* centre = new QHBoxLayout(waiting);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setFixedWidth(160);
    bar->setTextVisible(false);
    bar->setAccessibleName(t("Örnek rapor yükleniyor", "Loading the sample report"));
    centre->addWidget(bar, 0, Qt::AlignCenter);
    body_->addWidget(waiting);

    // A rich-text document only for its line height; the text itself is always set as plain.
    text_ = new QTextEdit;
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setAccessibleName(t("Örnek rapor", "Sample report"));
    body_->addWidget(text_);
    column->addWidget(body_);

    auto* buttons = new QDialogButtonBox;
    auto* close = buttons->addButton(t("Kapat", "Close"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);
}

void SampleReportDialog::showReport(const std::optional<QString>& report) {
    if (report)
        showText(*report, true);
    else
        showText(t("Örnek rapor bulunamadı.", "No sample report found."), false);
}

void SampleReportDialog::showFailure(const QString& message) {
    showText(message, false);
}

void SampleReportDialog::showText(const QString& text, bool monospace) {
    // Menlo exists only on macOS: the platform's own fixed-width font stands in.
    QFont font = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : this->font();
    if (monospace) font.setPointSize(style::type::reportPoints);
    text_->setFont(font);
    text_->setLineWrapMode(monospace ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    text_->setPlainText(text);
    if (monospace) {
        QTextCursor all(text_->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spaced);
    }
    body_->setCurrentWidget(text_);
}

bool SampleReportDialog::isWaiting() const {
    return body_->currentWidget() != text_;
}

QString SampleReportDialog::shownText() const {
    return text_->toPlainText();
}

} // namespace veyra::app_page
