#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace veyra {

// The editor of the install-report buckets: the stored list with remove buttons and a field
// that adds one address. It keeps only the field and its error; the list comes from outside.
class BucketEditor : public QWidget {
    Q_OBJECT
public:
    explicit BucketEditor(bool compact, QWidget* parent = nullptr);

    // What adding `typed` to `stored` gives: the new list, or the error to show.
    struct Added {
        std::optional<QStringList> buckets;
        QString error;
    };
    static Added add(const QStringList& stored, const QString& typed);

    void setBuckets(const QStringList& buckets);
    const QStringList& buckets() const { return buckets_; }
    QString error() const;

public Q_SLOTS:
    void submit();

Q_SIGNALS:
    // The complete new list after an add or a remove.
    void changed(const QStringList& buckets);
    // The "Open page" button (Play Console's statistics download page, consolePage()).
    void openConsolePage();

public:
    // The page "Open page" stands for, under the Play Console's address.
    static QString consolePage(const QString& playConsole);

private:
    void showError(const QString& text);

    QStringList buckets_;
    QVBoxLayout* rows_;
    QLineEdit* field_;
    QLabel* error_;
    int focusAfterRemove_ = -1; // the row to focus once a removal comes back
};

} // namespace veyra
