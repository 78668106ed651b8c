/*
 * Edits the list of install-report bucket addresses without owning it. submit runs the static add
 * check on the typed text against buckets_, shows the resulting error, and on success clears the
 * field and emits changed with the whole new list. The shown list changes only when the owner
 * calls setBuckets back, which rebuilds every row with its own remove button. A remove also emits
 * changed and records its row index, so the rebuild can move focus to the row that took its place,
 * or to the field when the removed row was the last one.
 */
#include "ui/components/bucket_editor.h"

#include "data/google/installs_source.h"
#include "l10n.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace veyra {

namespace {

QLabel* plainLabel(const QString& text, bool muted) {
    auto* label = new QLabel(text);
    // Plain text shows an address literally, never as markup; "muted" is a dynamic property that a
    // style sheet can select on.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted) label->setProperty("muted", true);
    return label;
}

} // namespace

BucketEditor::Added BucketEditor::add(const QStringList& stored, const QString& typed) {
    static const QRegularExpression bucketName(QStringLiteral("pubsite_prod_[A-Za-z0-9_]+"));
    const QString text = typed.trimmed();
    if (!bucketName.match(text).hasMatch())
        return {std::nullopt, t("Adres \"gs://pubsite_prod_…\" ile başlamalı. Play Console'daki kopyalama "
                                "düğmesini kullan.",
                                "The address must start with \"gs://pubsite_prod_…\". Use the copy button in "
                                "Play Console.")};
    const QString normalised = InstallsSource::normalizeBucket(text);
    // Duplicates are compared in normalised form, so two spellings that normalise the same count
    // as one bucket.
    for (const QString& old : stored)
        if (InstallsSource::normalizeBucket(old) == normalised)
            return {std::nullopt, t("Bu adres zaten ekli.", "Already added.")};
    // Stored as typed: the refresh normalises when it reads the list.
    QStringList next = stored;
    next << text;
    return {next, QString()};
}

QString BucketEditor::consolePage(const QString& playConsole) {
    return playConsole + QStringLiteral("/console/developers/download-reports/statistics");
}

BucketEditor::BucketEditor(bool compact, QWidget* parent)
    : QWidget(parent), rows_(new QVBoxLayout), field_(new QLineEdit), error_(plainLabel(QString(), false)) {
    setAccessibleName(t("Yükleme raporları", "Install reports"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!compact) {
        layout->addWidget(
            plainLabel(t("Yükleme sayıları Play'in rapor deposundan okunur. Her geliştirici hesabı "
                         "için bir adres ekle.",
                         "Install numbers come from Play's reports bucket. Add one address per "
                         "developer account."),
                       true));
    }
    // The hint and the page it names stay in the short form: they are how to find the address.
    {
        auto* hintRow = new QHBoxLayout;
        hintRow->addWidget(
            plainLabel(t("Play Console → Raporları indir → İstatistikler → \"Cloud Storage "
                         "URI'sini kopyala\"",
                         "Play Console → Download reports → Statistics → \"Copy Cloud Storage URI\""),
                       true),
            1);
        auto* open = new QPushButton(t("Sayfayı aç", "Open page"));
        open->setObjectName(QStringLiteral("openReportsPage"));
        open->setFlat(true);
        connect(open, &QPushButton::clicked, this, &BucketEditor::openConsolePage);
        hintRow->addWidget(open);
        layout->addLayout(hintRow);
    }
    rows_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(rows_);

    auto* fieldRow = new QHBoxLayout;
    auto* fieldColumn = new QVBoxLayout;
    field_->setObjectName(QStringLiteral("bucketField"));
    field_->setPlaceholderText(QStringLiteral("gs://pubsite_prod_rev_…/stats/installs/"));
    field_->setAccessibleName(t("Rapor kovası adresi", "Reports bucket address"));
    fieldColumn->addWidget(field_);
    error_->setObjectName(QStringLiteral("bucketError"));
    error_->setProperty("error", true);
    error_->setMaximumHeight(2 * error_->fontMetrics().lineSpacing() + 2); // at most two lines
    error_->hide();
    fieldColumn->addWidget(error_);
    fieldRow->addLayout(fieldColumn, 1);
    auto* addButton = new QPushButton(t("Ekle", "Add"));
    addButton->setDefault(true);
    fieldRow->addWidget(addButton, 0, Qt::AlignTop);
    layout->addLayout(fieldRow);
    connect(addButton, &QPushButton::clicked, this, &BucketEditor::submit);
    // Pressing Return in the field submits the same way the Add button does.
    connect(field_, &QLineEdit::returnPressed, this, &BucketEditor::submit);
}

QString BucketEditor::error() const {
    // A hidden label means there is no error, even if it still holds older text.
    return error_->isHidden() ? QString() : error_->text();
}

void BucketEditor::showError(const QString& text) {
    error_->setText(text);
    error_->setAccessibleName(text);
    // An empty error hides the label, so a successful add clears the previous message.
    error_->setVisible(!text.isEmpty());
}

void BucketEditor::submit() {
    // Checks against buckets_, which is the last list the owner passed to setBuckets.
    Added added = add(buckets_, field_->text());
    showError(added.error);
    if (!added.buckets) return; // the field keeps its text
    field_->clear();
    // buckets_ stays as it was; the new row appears only when the owner hands the list back to
    // setBuckets.
    Q_EMIT changed(*added.buckets);
}

void BucketEditor::setBuckets(const QStringList& buckets) {
    // Skips the rebuild only when both the list and the row count match, so rows that have fallen
    // out of step with buckets_ are rebuilt.
    if (buckets == buckets_ && rows_->count() == buckets.size()) return;
    buckets_ = buckets;
    // takeAt(0) until it returns null empties the layout; deleting each row widget also deletes
    // its children and their connections.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& bucket : buckets_) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* mark = new QLabel;
        mark->setPixmap(style::icons::icon(QStringLiteral("cloud_done"), style::color::good).pixmap(18, 18));
        h->addWidget(mark);
        auto* name = plainLabel(bucket, false);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(name, 1);
        auto* remove = new QPushButton(
            style::icons::icon(QString::fromLatin1(style::icons::close), style::color::muted), {});
        remove->setFlat(true);
        remove->setToolTip(t("Kaldır", "Remove"));
        remove->setAccessibleName(t("Kaldır", "Remove") + QStringLiteral(" ") + bucket);
        remove->setObjectName(QStringLiteral("removeBucket"));
        // Taken before the row is added, so it is the row's own position: the first bucket gets 0.
        const int index = int(rows_->count());
        connect(remove, &QPushButton::clicked, this, [this, bucket, index] {
            // The rows are made anew when the list comes back: the focus goes to the next one.
            focusAfterRemove_ = index;
            // Reads buckets_ at click time, not when the row was built.
            QStringList rest = buckets_;
            rest.removeAll(bucket); // every entry equal to it
            Q_EMIT changed(rest);
        });
        h->addWidget(remove);
        rows_->addWidget(row);
    }
    // Runs only after a removal. Removing the second of three buckets leaves two rows and focuses
    // the new second row's remove button; removing the last row focuses the field instead.
    if (focusAfterRemove_ >= 0) {
        const int next = focusAfterRemove_;
        // Reset first, so later setBuckets calls that do not follow a removal leave the focus
        // alone.
        focusAfterRemove_ = -1;
        if (next < rows_->count())
            rows_->itemAt(next)
                ->widget()
                ->findChild<QPushButton*>(QStringLiteral("removeBucket"))
                ->setFocus();
        else
            field_->setFocus();
    }
}

} // namespace veyra
