#include "ui/search/search_page.h"

#include "data/history/search_text.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/reviews_list.h"
#include "ui/components/accessible_list.h"
#include "ui/components/page_parts.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>

namespace veyra::search {

namespace {

namespace color = style::color;
constexpr int gap = style::space::m / 2;
constexpr int starSize = 14;

app_page::ReviewCardFonts fonts() {
    return app_page::reviewCardFonts(QFont());
}

QString whoLine(const ResultsModel& model, const FoundReview& f) {
    const QString store =
        f.platform == StorePlatform::ios ? QStringLiteral("App Store") : QStringLiteral("Google Play");
    return model.title(f) + QStringLiteral(" · ") + store + QStringLiteral(" · ") +
           f.review.author.toQString();
}

} // namespace

void ResultsModel::setResults(std::vector<FoundReview> results, std::vector<QString> terms,
                              QHash<QString, QString> titles) {
    beginResetModel();
    results_ = std::move(results);
    terms_ = std::move(terms);
    titles_ = std::move(titles);
    endResetModel();
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(results_.size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FoundReview& f = result(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return whoLine(*this, f) + QStringLiteral(". ") + QString::number(f.review.stars) +
               t(" yıldız. ", " stars. ") + app_page::reviewBody(f.review);
    case Qt::AccessibleTextRole:
        return whoLine(*this, f) + QStringLiteral(", ") + t("%1 yıldız", "%1 stars").arg(f.review.stars) +
               QStringLiteral(", ") + app_page::reviewMeta(f.review);
    case Qt::AccessibleDescriptionRole:
        return app_page::reviewBody(f.review) + QStringLiteral("\n") +
               (f.review.reply ? app_page::replyLine(f.review) : t("Cevaplanmadı", "Not answered"));
    default:
        return {};
    }
}

ResultDelegate::ResultDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

QSize ResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ResultsModel*>(index.model());
    if (!model) return {};
    const int width = view_->viewport()->width() - 2 * view_->spacing();
    return {width, app_page::reviewCardHeight(model->result(index.row()).review, width, fonts())};
}

void ResultDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ResultsModel*>(index.model());
    if (!model) return;
    const FoundReview& f = model->result(index.row());
    const Review& r = f.review;
    const app_page::ReviewCardFonts fs = fonts();
    const app_page::ReviewCardLayout l = app_page::layoutReviewCard(r, option.rect.width(), fs);
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);
    const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->setPen(QPen(focused ? color::info : color::border, 1));
    p->setBrush(hovered ? color::raised : color::panel);
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), style::radius::control,
                       style::radius::control);
    for (int i = 0; i < 5; ++i)
        style::icons::paint(*p, QRectF(l.stars.left() + i * starSize, l.stars.top(), starSize, starSize),
                            QString::fromLatin1(i < r.stars ? style::icons::star : style::icons::starOutline),
                            i < r.stars ? color::warn : color::muted);
    p->setFont(fs.author);
    p->setPen(color::text);
    p->drawText(l.author, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(fs.author).elidedText(whoLine(*model, f), Qt::ElideRight, l.author.width()));
    p->setFont(fs.small);
    p->setPen(color::muted);
    p->drawText(l.meta, Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(fs.small).elidedText(app_page::reviewMeta(r), Qt::ElideRight, l.meta.width()));

    // The text as plain text, as the reviews tab paints it (a text layout would widen a tab to the
    // next tab stop); the marks are rectangles painted under the matching words. Characters map
    // one to one, so the spans found in the body mark the laid-out text.
    const QString body = app_page::cardBody(r);
    QString shown = body;
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, fs.body);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    int y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(l.text.width());
        line.setPosition(QPointF(0, y));
        y += qRound(line.height());
    }
    layout.endLayout();
    const QPointF origin = l.text.topLeft();
    p->setPen(Qt::NoPen);
    p->setBrush(color::mix(color::panel, color::warn, 0.45));
    for (const auto& [start, end] :
         r.text.empty() ? std::vector<std::pair<int, int>>() : matchSpans(body, model->terms()))
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(start, line.textStart());
            const int to = std::min(end, line.textStart() + line.textLength());
            if (from >= to) continue;
            const qreal x1 = line.cursorToX(from), x2 = line.cursorToX(to);
            p->drawRoundedRect(QRectF(origin.x() + std::min(x1, x2) - 1, origin.y() + line.y(),
                                      std::abs(x2 - x1) + 2, line.height()),
                               style::radius::bar, style::radius::bar);
        }
    p->setPen(r.text.empty() ? color::muted : color::text);
    layout.draw(p, origin);

    if (r.reply) {
        p->setPen(Qt::NoPen);
        p->setBrush(color::raised);
        p->drawRoundedRect(l.reply, style::radius::control / 2, style::radius::control / 2);
        p->setPen(color::muted);
        p->setFont(fs.body);
        p->drawText(l.reply.adjusted(gap, gap, -gap, -gap), Qt::TextWordWrap, app_page::replyLine(r));
    } else {
        p->setPen(color::muted);
        p->setFont(fs.body);
        p->drawText(l.button, Qt::AlignLeft | Qt::AlignVCenter, t("Cevaplanmadı", "Not answered"));
    }
    p->restore();
}

SearchPage::SearchPage(Controller* controller, QWidget* parent)
    : QWidget(parent), controller_(controller), field_(new QLineEdit), store_(new QComboBox),
      app_(new QComboBox), answered_(new QComboBox), period_(new QComboBox), status_(new QLabel),
      list_(new QListView), model_(new ResultsModel(this)) {
    setObjectName(QStringLiteral("searchPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::inset::page);
    column->setSpacing(style::space::m);

    column->addWidget(parts::styled(t("Yorumlarda ara", "Search reviews"),
                                    style::font(style::type::title, QFont::DemiBold), color::text, false));

    field_->setObjectName(QStringLiteral("reviewSearchField"));
    field_->setPlaceholderText(
        t("Tüm uygulamaların tüm yorumlarında ara", "Search every review of every app"));
    field_->setAccessibleName(t("Yorumlarda ara", "Search reviews"));
    field_->setClearButtonEnabled(true);
    field_->addAction(style::icons::icon(QString::fromLatin1(style::icons::search), color::muted),
                      QLineEdit::LeadingPosition);
    connect(field_, &QLineEdit::textChanged, this, &SearchPage::search);
    column->addWidget(field_);

    // The chips and the boxes share a row when it has room for every label, else the boxes go
    // under the chips (placeFilters); no control is ever narrowed below its text.
    filters_ = new QBoxLayout(QBoxLayout::LeftToRight);
    filters_->setSpacing(style::space::s);
    chipRow_ = new QHBoxLayout;
    chipRow_->setSpacing(style::space::s);
    boxRow_ = new QHBoxLayout;
    boxRow_->setSpacing(style::space::s);
    for (int i = 0; i < 5; ++i) {
        auto* chip = new QPushButton(QStringLiteral("%1★").arg(i + 1));
        chip->setObjectName(QStringLiteral("searchStars%1").arg(i + 1));
        chip->setCheckable(true);
        chip->setProperty("chip", true);
        chip->setAccessibleName(
            t(QStringLiteral("%1 yıldız").arg(i + 1), QStringLiteral("%1 stars").arg(i + 1)));
        connect(chip, &QPushButton::toggled, this, &SearchPage::search);
        chipRow_->addWidget(chip);
        stars_[std::size_t(i)] = chip;
    }
    store_->setObjectName(QStringLiteral("searchStore"));
    store_->addItem(t("Her iki mağaza", "Both stores"));
    store_->addItem(QStringLiteral("Google Play"));
    store_->addItem(QStringLiteral("App Store"));
    app_->setObjectName(QStringLiteral("searchApp"));
    app_->addItem(t("Tüm uygulamalar", "All apps"));
    // Long app titles are cut in the box (the list shows them whole), not the row's other boxes.
    app_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    app_->setMinimumContentsLength(20);
    answered_->setObjectName(QStringLiteral("searchAnswered"));
    answered_->addItem(t("Cevaplı ya da değil", "Answered or not"));
    answered_->addItem(t("Cevaplanan", "Answered"));
    answered_->addItem(t("Cevaplanmayan", "Not answered"));
    period_->setObjectName(QStringLiteral("searchPeriod"));
    for (const QString& label :
         {t("Tüm zamanlar", "All time"), t("Son 7 gün", "Last 7 days"), t("Son 28 gün", "Last 28 days"),
          t("Son 90 gün", "Last 90 days"), t("Son 1 yıl", "Last year")})
        period_->addItem(label);
    for (QComboBox* box : {store_, app_, answered_, period_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &SearchPage::search);
        boxRow_->addWidget(box);
    }
    chipRow_->addStretch();
    boxRow_->addStretch();
    filters_->addLayout(chipRow_);
    filters_->addLayout(boxRow_, 1);
    // The one-row width must not widen the page (and the window): the page picks the rows.
    auto* filterBox = new QWidget;
    filterBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    filters_->setContentsMargins(0, 0, 0, 0);
    filterBox->setLayout(filters_);
    column->addWidget(filterBox);

    status_->setObjectName(QStringLiteral("searchStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setProperty("muted", true);
    column->addWidget(status_);

    list_->setObjectName(QStringLiteral("searchResults"));
    list_->setAccessibleName(t("Bulunan yorumlar", "Found reviews"));
    list_->setModel(model_);
    // Each result reads as the reviews tab's cards do; its action opens it.
    setAccessibleList(list_);
    list_->setItemDelegate(new ResultDelegate(list_));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSpacing(gap);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(false);
    list_->setResizeMode(QListView::Adjust);
    const auto openAt = [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const FoundReview& f = model_->result(index.row());
        Q_EMIT openReview(f.appId.toQString(), f.review.id.toQString(), f.review.time.microsSinceEpoch());
    };
    connect(list_, &QListView::clicked, this, openAt);
    connect(list_, &QListView::activated, this, openAt);
    column->addWidget(list_, 1);
    search();
}

void SearchPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFilters();
}

void SearchPage::placeFilters() {
    const QMargins m = layout()->contentsMargins();
    const int room = width() - m.left() - m.right();
    const int oneRow = chipRow_->sizeHint().width() + filters_->spacing() + boxRow_->sizeHint().width();
    const auto direction = oneRow <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (filters_->direction() != direction) filters_->setDirection(direction);
}

void SearchPage::setApps(const std::vector<std::pair<QString, QString>>& apps) {
    const QString chosen = app_->currentData().toString();
    const QSignalBlocker quiet(app_);
    while (app_->count() > 1)
        app_->removeItem(1);
    titles_.clear();
    for (const auto& [id, title] : apps) {
        app_->addItem(title, id);
        titles_.insert(id, title);
    }
    const int at = app_->findData(chosen);
    app_->setCurrentIndex(chosen.isEmpty() || at < 0 ? 0 : at);
}

SearchForm SearchPage::form() const {
    SearchForm f;
    f.text = field_->text();
    for (int i = 0; i < 5; ++i)
        f.stars[std::size_t(i)] = stars_[std::size_t(i)]->isChecked();
    f.store = store_->currentIndex();
    f.appId = app_->currentData().toString();
    f.answered = answered_->currentIndex();
    f.period = period_->currentIndex();
    return f;
}

void SearchPage::setForm(const SearchForm& f) {
    {
        // One search for the whole form, not one per control.
        const QSignalBlocker a(field_), b(store_), c(app_), d(answered_), e(period_);
        std::vector<std::unique_ptr<QSignalBlocker>> chips;
        field_->setText(f.text);
        for (int i = 0; i < 5; ++i) {
            chips.push_back(std::make_unique<QSignalBlocker>(stars_[std::size_t(i)]));
            stars_[std::size_t(i)]->setChecked(f.stars[std::size_t(i)]);
        }
        auto pick = [](QComboBox* box, int index) {
            box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
        };
        pick(store_, f.store);
        pick(app_, f.appId.isEmpty() ? 0 : app_->findData(f.appId));
        pick(answered_, f.answered);
        pick(period_, f.period);
    }
    search();
}

ReviewSearch SearchPage::query() const {
    ReviewSearch q;
    q.text = field_->text();
    for (int i = 0; i < 5; ++i)
        if (stars_[std::size_t(i)]->isChecked()) q.stars.push_back(i + 1);
    if (store_->currentIndex() > 0)
        q.store = store_->currentIndex() == 1 ? StorePlatform::android : StorePlatform::ios;
    if (app_->currentIndex() > 0) q.appId = app_->currentData().toString();
    if (answered_->currentIndex() > 0) q.answered = answered_->currentIndex() == 1;
    static constexpr int days[] = {0, 7, 28, 90, 365};
    if (const int d = days[period_->currentIndex()]; d > 0)
        q.from = DateTime::now().startOfDay().addSecs(-std::int64_t(d) * 86400);
    return q;
}

void SearchPage::search() {
    auto running = searchLater(++asked_, query());
    Q_UNUSED(running);
}

QCoro::Task<> SearchPage::searchLater(quint64 asked, ReviewSearch q) {
    QPointer<SearchPage> self(this);
    const bool nothing =
        searchTerms(q.text).empty() && q.stars.empty() && !q.store && !q.appId && !q.answered && !q.from;
    if (nothing) {
        model_->setResults({}, {}, titles_);
        status_->setText(t("Bir kelime yaz ya da bir süzgeç seç.", "Type a word or pick a filter."));
        co_return;
    }
    std::vector<FoundReview> found;
    QString failure;
    try {
        auto searching = controller_->searchReviews(q);
        found = co_await searching;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // Only the latest search is shown.
    if (!self || asked != asked_) co_return;
    if (!failure.isEmpty()) {
        status_->setText(t("Arama yapılamadı: ", "Search failed: ") + failure);
        co_return;
    }
    const std::size_t n = found.size();
    model_->setResults(std::move(found), searchTerms(q.text), titles_);
    status_->setText(
        n == 0 ? t("Eşleşen yorum yok.", "No reviews match.")
        : n >= std::size_t(q.limit)
            ? t(QStringLiteral("En yeni %1 sonuç").arg(n), QStringLiteral("The newest %1 results").arg(n))
            : t(QStringLiteral("%1 sonuç").arg(n), QStringLiteral("%1 results").arg(n)));
}

} // namespace veyra::search
