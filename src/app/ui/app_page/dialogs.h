#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace veyra::app_page {

// `text` cut to at most `lines` lines of `width` pixels in `font`, the last one ending in "…".
QString elideLines(const QString& text, const QFont& font, int width, int lines);

// "Reply to review": the quoted review, a field of at most 350 characters with a live counter
// and the public warning. Accepted only with a non-blank text.
class ReplyDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxLength = 350;

    ReplyDialog(const QString& reviewText, const QString& draft, QWidget* parent);
    // What was typed, trimmed.
    QString replyText() const;
    // What was typed, as typed (kept when sending fails).
    QString typedText() const;

private:
    void limit();

    QPlainTextEdit* field_;
    QLabel* counter_;
    QPushButton* publish_;
    int insertEnd_ = 0;
};

// A Play error issue's sample report: progress until `show*` is called, then the report, the
// "none found" note or the failure, as selectable monospace text.
class SampleReportDialog : public QDialog {
    Q_OBJECT
public:
    SampleReportDialog(const QString& cause, QWidget* parent);
    void showReport(const std::optional<QString>& report);
    void showFailure(const QString& message);
    bool isWaiting() const;
    QString shownText() const;

private:
    void showText(const QString& text, bool monospace);

    QStackedWidget* body_;
    QTextEdit* text_;
};

} // namespace veyra::app_page
