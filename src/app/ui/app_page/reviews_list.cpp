#include "ui/app_page/reviews_list.h"

#include "data/http/failure.h"
#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/review_counts.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/app_page_logic.h"
#include "ui/app_page/reply_book.h"
#include "ui/components/accessible_list.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoro/QCoroFuture>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra::app_page {
namespace {

namespace color = style::color;

constexpr int pad = style::space::m;
constexpr int gap = style::space::m / 2;
constexpr int starSize = 14;

int wrappedHeight(const QFont& font, int width, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

int firstLineHeight(const ReviewCardFonts& fonts) {
    return std::max({QFontMetrics(fonts.author).height(), QFontMetrics(fonts.small).height(), starSize});
}

int innerWidth(int width) {
    return std::max(width - 2 * pad, 40);
}

} // namespace

// ---------------------------------------------------------------------------- texts

QString reviewMeta(const Review& review) {
    QStringList parts;
    parts << fmtDateTime(review.time);
    if (review.appVersion && !review.appVersion->empty())
        parts << QStringLiteral("v") + review.appVersion->toQString();
    if (review.device && !review.device->empty()) parts << review.device->toQString();
    if (review.language && !review.language->empty()) parts << review.language->toQString();
    return parts.join(QStringLiteral(" · "));
}

QString reviewBody(const Review& review) {
    return review.text.empty() ? t("(yalnızca puan)", "(rating only)") : review.text.toQString();
}

QString cardBody(const Review& review) {
    QString text = reviewBody(review);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control && c != u'\n') c = u' ';
    return text;
}

QString replyLine(const Review& review) {
    return t("Cevabın: ", "Your reply: ") + (review.reply ? review.reply->toQString() : QString());
}

QString replyButtonText(bool sending) {
    return sending ? t("Gönderiliyor…", "Sending…") : t("Cevapla", "Reply");
}

// ---------------------------------------------------------------------------- model

ReviewsModel::ReviewsModel(QString appId, QObject* parent, Controller* controller)
    : QAbstractListModel(parent), appId_(std::move(appId)), controller_(controller) {
    connect(&ReplyBook::instance(), &ReplyBook::sendingChanged, this, &ReviewsModel::sendingChanged);
}

void ReviewsModel::setReviews(List<Review> reviews) {
    if (reviews.sharesWith(reviews_) && !reviews_.empty()) return;
    reviews_ = std::move(reviews);
    // New data may bring new versions: cards ask again when painted, keeping their lines meanwhile.
    asked_.clear();
    if (changedOnly_)
        askChanged();
    else
        changed_.reset();
    refilter();
}

void ReviewsModel::setFilter(std::optional<int> stars, bool unansweredOnly) {
    if (stars == stars_ && unansweredOnly == unanswered_) return;
    stars_ = stars;
    unanswered_ = unansweredOnly;
    refilter();
}

void ReviewsModel::setChangedOnly(bool on) {
    if (on == changedOnly_) return;
    changedOnly_ = on;
    if (on && !changed_) askChanged();
    refilter();
}

void ReviewsModel::askChanged() {
    const quint64 asked = ++changedAsked_;
    if (!controller_) {
        changed_ = QSet<QString>();
        return;
    }
    readChanged(asked);
}

QCoro::Task<> ReviewsModel::readChanged(quint64 asked) {
    QPointer<ReviewsModel> self(this);
    QSet<QString> ids;
    QString failure;
    try {
        auto reading = controller_->changedAfterReply(appId_);
        const std::vector<Text> got = co_await reading;
        for (const Text& id : got)
            ids.insert(id.toQString());
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self || asked != changedAsked_) co_return;
    changed_ = std::move(ids);
    changedFailure_ = failure;
    if (changedOnly_) refilter();
}

const QSet<QString>* ReviewsModel::onlyIds() const {
    return changedOnly_ && changed_ ? &*changed_ : nullptr;
}

void ReviewsModel::refilter() {
    const quint64 generation = ++generation_;
    // The rows shown stay until the history says which reviews changed.
    if (changedOnly_ && !changed_) {
        filtering_ = true;
        return;
    }
    if (reviews_.size() <= filterAtOnce) {
        filtering_ = false;
        show(reviews_, visibleReviews(reviews_, stars_, unanswered_, onlyIds()));
        return;
    }
    filtering_ = true;
    filterOnWorker(generation);
}

QCoro::Task<> ReviewsModel::filterOnWorker(quint64 generation) {
    QPointer<ReviewsModel> self(this);
    const List<Review> reviews = reviews_;
    std::optional<QSet<QString>> only;
    if (const QSet<QString>* ids = onlyIds()) only = *ids;
    auto filtering = QtConcurrent::run([reviews, stars = stars_, unanswered = unanswered_, only] {
        return visibleReviews(reviews, stars, unanswered, only ? &*only : nullptr);
    });
    std::vector<int> rows = co_await filtering;
    // Newer reviews or filters came meanwhile: their own filtering shows them.
    if (!self || generation != generation_) co_return;
    filtering_ = false;
    show(reviews, std::move(rows));
}

QString ReviewsModel::historyLine(int row) const {
    return history_.value(review(row).id.toQString());
}

void ReviewsModel::wantHistory(int row) {
    if (!controller_) return;
    const Review& r = review(row);
    const QString id = r.id.toQString();
    if (asked_.contains(id)) return;
    asked_.insert(id);
    readVersions(r);
}

QCoro::Task<> ReviewsModel::readVersions(Review review) {
    QPointer<ReviewsModel> self(this);
    const QString id = review.id.toQString();
    std::vector<ReviewVersion> versions;
    try {
        auto reading = controller_->reviewVersions(appId_, id);
        versions = co_await reading;
    } catch (const std::exception&) {
        // The card stays as it is without its history line; the filter reports history failures.
        co_return;
    }
    if (!self) co_return;
    const QString line = reviewHistoryLine(versions, review);
    if (line == history_.value(id)) co_return;
    if (line.isEmpty())
        history_.remove(id);
    else
        history_.insert(id, line);
    Q_EMIT historyChanged();
}

void ReviewsModel::show(List<Review> reviews, std::vector<int> rows) {
    beginResetModel();
    shown_ = std::move(reviews);
    rows_ = std::move(rows);
    endResetModel();
}

bool ReviewsModel::isSending(int row) const {
    return ReplyBook::instance().isSending(appId_, review(row).id.toQString());
}

int ReviewsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ReviewsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Review& r = review(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return reviewBody(r);
    case Qt::AccessibleTextRole:
        return t("%1 yıldız", "%1 stars").arg(r.stars) + QStringLiteral(", ") + r.author.toQString() +
               QStringLiteral(", ") + reviewMeta(r);
    case Qt::AccessibleDescriptionRole: {
        const QString history = historyLine(index.row());
        const QString body =
            history.isEmpty() ? reviewBody(r) : history + QStringLiteral("\n") + reviewBody(r);
        // Reply is an action of the item, not a word of its text; a reply on its way is said.
        if (r.reply) return body + QStringLiteral("\n") + replyLine(r);
        if (isSending(index.row())) return body + QStringLiteral("\n") + replyButtonText(true);
        return body;
    }
    default:
        return {};
    }
}

void ReviewsModel::sendingChanged(const QString& appId) {
    if (appId != appId_ || rows_.empty()) return;
    Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::AccessibleDescriptionRole});
}

// ---------------------------------------------------------------------------- summary

ReviewsSummary summarizeReviews(const AppData& app, const Metrics& metrics) {
    return {metrics.avgStars(app), starCounts(app), std::int64_t(app.reviews.size())};
}

QCoro::Task<ReviewsSummary> summarizeReviewsOnWorker(AppData app, Metrics metrics) {
    // The worker has its own copies: Metrics keeps caches that are not shared across threads.
    auto summing = QtConcurrent::run(
        [app = std::move(app), metrics = std::move(metrics)] { return summarizeReviews(app, metrics); });
    co_return co_await summing;
}

// ---------------------------------------------------------------------------- layout

ReviewCardFonts reviewCardFonts(const QFont& base) {
    Q_UNUSED(base);
    return {style::font(style::type::body), style::font(style::type::body, QFont::DemiBold),
            style::font(style::type::small)};
}

ReviewCardLayout layoutReviewCard(const Review& review, int width, const ReviewCardFonts& fonts,
                                  const QString& history) {
    ReviewCardLayout l;
    const int inner = innerWidth(width);
    const QFontMetrics small(fonts.small), body(fonts.body);
    int y = pad;
    const int firstLine = firstLineHeight(fonts);
    l.stars = QRect(pad, y + (firstLine - starSize) / 2, starSize * 5, starSize);
    const QString meta = reviewMeta(review);
    const int metaWidth = std::min(small.horizontalAdvance(meta) + 1, inner / 2);
    l.meta = QRect(pad + inner - metaWidth, y, metaWidth, firstLine);
    const int authorLeft = l.stars.right() + 1 + gap;
    l.author = QRect(authorLeft, y, std::max(l.meta.left() - gap - authorLeft, 0), firstLine);
    y += firstLine + gap;

    if (!history.isEmpty()) {
        l.history = QRect(pad, y, inner, wrappedHeight(fonts.small, inner, history));
        y += l.history.height() + gap;
    }

    l.text = QRect(pad, y, inner, wrappedHeight(fonts.body, inner, cardBody(review)));
    y += l.text.height() + gap;

    if (review.reply) {
        const int h = wrappedHeight(fonts.body, inner - 2 * gap, replyLine(review));
        l.reply = QRect(pad, y, inner, h + 2 * gap);
        y += l.reply.height();
    } else if (canAnswer(review)) {
        const int w = std::max(body.horizontalAdvance(replyButtonText(false)),
                               body.horizontalAdvance(replyButtonText(true)));
        l.button = QRect(pad, y, w + starSize + 3 * gap, body.height() + gap);
        y += l.button.height();
    }
    y += pad;
    l.card = QRect(0, 0, width, y);
    l.height = y + gap;
    return l;
}

int reviewCardHeight(const Review& review, int width, const ReviewCardFonts& fonts, const QString& history) {
    const int inner = innerWidth(width);
    int y = pad + firstLineHeight(fonts) + gap;
    if (!history.isEmpty()) y += wrappedHeight(fonts.small, inner, history) + gap;
    y += wrappedHeight(fonts.body, inner, cardBody(review)) + gap;
    if (review.reply)
        y += wrappedHeight(fonts.body, inner - 2 * gap, replyLine(review)) + 2 * gap;
    else if (canAnswer(review))
        y += QFontMetrics(fonts.body).height() + gap;
    return y + pad + gap;
}

// ---------------------------------------------------------------------------- delegate

ReviewDelegate::ReviewDelegate(QListView* view)
    : QStyledItemDelegate(view), view_(view), fonts_(reviewCardFonts(view->font())) {}

int ReviewDelegate::cardWidth() const {
    return std::max(view_->viewport()->width(), 200);
}

const ReviewCardLayout& ReviewDelegate::layoutFor(const ReviewsModel& model, int row) const {
    const Review& r = model.review(row);
    const int width = cardWidth();
    const QString history = model.historyLine(row);
    Cached& c = cache_[r.id.toQString()];
    if (c.width != width || c.answered != bool(r.reply) || c.history != history) {
        c.width = width;
        c.answered = bool(r.reply);
        c.history = history;
        c.layout = layoutReviewCard(r, width, fonts_, history);
    }
    return c.layout;
}

int ReviewDelegate::heightFor(const ReviewsModel& model, int row) const {
    const Review& r = model.review(row);
    const int width = cardWidth();
    const QString history = model.historyLine(row);
    Height& h = heights_[r.id.toQString()];
    if (h.width != width || h.answered != bool(r.reply) || h.history != history) {
        h.width = width;
        h.answered = bool(r.reply);
        h.history = history;
        h.height = reviewCardHeight(r, width, fonts_, history);
    }
    return h.height;
}

void ReviewDelegate::measure(const Review& r) const {
    const int width = cardWidth();
    Height& h = heights_[r.id.toQString()];
    if (h.width == width && h.answered == bool(r.reply)) return;
    h.width = width;
    h.answered = bool(r.reply);
    h.history.clear();
    h.height = reviewCardHeight(r, width, fonts_);
}

QSize ReviewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ReviewsModel*>(index.model());
    if (!model) return {};
    return {cardWidth(), heightFor(*model, index.row())};
}

void ReviewDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto* model = qobject_cast<ReviewsModel*>(const_cast<QAbstractItemModel*>(index.model()));
    if (!model) return;
    // Painted now without it; the line comes when the history answers.
    model->wantHistory(index.row());
    const Review& r = model->review(index.row());
    const ReviewCardLayout& l = layoutFor(*model, index.row());
    const bool sending = !r.reply && model->isSending(index.row());
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);

    const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
    p->setPen(QPen(focused ? color::focus : color::border, 1));
    p->setBrush(color::panel);
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), style::radius::control,
                       style::radius::control);

    for (int i = 0; i < 5; ++i)
        style::icons::paint(*p, QRectF(l.stars.left() + i * starSize, l.stars.top(), starSize, starSize),
                            QString::fromLatin1(i < r.stars ? style::icons::star : style::icons::starOutline),
                            i < r.stars ? style::color::warn : style::color::muted);

    p->setFont(fonts_.author);
    p->setPen(color::text);
    p->drawText(
        l.author, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(fonts_.author).elidedText(r.author.toQString(), Qt::ElideRight, l.author.width()));
    p->setFont(fonts_.small);
    p->setPen(color::muted);
    p->drawText(l.meta, Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(fonts_.small).elidedText(reviewMeta(r), Qt::ElideRight, l.meta.width()));

    if (!l.history.isEmpty()) {
        p->setFont(fonts_.small);
        p->setPen(color::info);
        p->drawText(l.history, Qt::TextWordWrap, model->historyLine(index.row()));
    }

    p->setFont(fonts_.body);
    p->setPen(r.text.empty() ? color::muted : color::text);
    p->drawText(l.text, Qt::TextWordWrap, cardBody(r));

    if (r.reply) {
        p->setPen(Qt::NoPen);
        p->setBrush(color::raised);
        p->drawRoundedRect(l.reply, style::radius::control / 2, style::radius::control / 2);
        p->setPen(color::muted);
        p->drawText(l.reply.adjusted(gap, gap, -gap, -gap), Qt::TextWordWrap, replyLine(r));
    } else if (!l.button.isEmpty()) {
        const QColor ink = sending ? style::color::muted : style::color::info;
        const QRectF iconRect(l.button.left() + gap, l.button.top() + (l.button.height() - starSize) / 2.0,
                              starSize, starSize);
        // An hourglass while sending, the reply arrow otherwise.
        style::icons::paint(
            *p, iconRect, QString::fromLatin1(sending ? style::icons::hourglass : style::icons::reply), ink);
        p->setPen(ink);
        p->setFont(fonts_.body);
        p->drawText(l.button.adjusted(starSize + 2 * gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    replyButtonText(sending));
    }
    p->restore();
}

bool ReviewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* reviews = qobject_cast<const ReviewsModel*>(model);
    if (!reviews) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const Review& r = reviews->review(index.row());
    if (r.reply || !canAnswer(r) || reviews->isSending(index.row())) return false;
    const QRect button = layoutFor(*reviews, index.row()).button.translated(option.rect.topLeft());
    if (!button.contains(mouse->position().toPoint())) return false;
    Q_EMIT replyRequested(index.row());
    return true;
}

// ---------------------------------------------------------------------------- accessibility

namespace {

QString replyAction() {
    return t("Cevapla", "Reply");
}
QString copyAction() {
    return t("Metni kopyala", "Copy text");
}

} // namespace

// ---------------------------------------------------------------------------- view

ReviewsView::ReviewsView(QWidget* parent) : QListView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Rows are measured a batch at a time, so the first paint never waits for all of them, and
    // a batch stays well within a frame however many reviews follow. Until the last batch the
    // view paints no row: a list replacing painted rows is measured first (ReviewsTab).
    setLayoutMode(QListView::Batched);
    setBatchSize(20);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAccessibleName(t("Yorumlar", "Reviews"));
    auto* delegate = new ReviewDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &ReviewDelegate::replyRequested, this, &ReviewsView::replyRequested);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, color::background);
    viewport()->setPalette(pal);
}

void ReviewsView::setReviewsModel(ReviewsModel* model) {
    model_ = model;
    setModel(model);
    // A history line changes a card's height: lay the rows out again (heights are cached).
    connect(model, &ReviewsModel::historyChanged, this, [this] { scheduleDelayedItemsLayout(); });
    // A card's buttons are its item's actions for a screen reader.
    QPointer<ReviewsView> self(this);
    setAccessibleList(this,
                      {[self](int row) {
                           QStringList names;
                           if (!self || !self->model_) return names;
                           if (self->canReply(row)) names << replyAction();
                           if (!self->model_->review(row).text.empty()) names << copyAction();
                           return names;
                       },
                       [self](int row, const QString& name) {
                           if (!self) return;
                           if (name == replyAction()) self->replyTo(row);
                           if (name == copyAction()) self->copyText(row);
                       },
                       [](const QString& name) {
                           if (name == replyAction())
                               return QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText);
                           if (name == copyAction())
                               return QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
                           return QString();
                       }});
}

void ReviewsView::measure(const Review& review) const {
    static_cast<const ReviewDelegate*>(itemDelegate())->measure(review);
}

bool ReviewsView::canReply(int row) const {
    return model_ && row >= 0 && row < model_->rowCount() && !model_->review(row).reply &&
           canAnswer(model_->review(row)) && !model_->isSending(row);
}

void ReviewsView::replyTo(int row) {
    if (canReply(row)) Q_EMIT replyRequested(row);
}

void ReviewsView::copyText(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return;
    const QString text = model_->review(row).text.toQString();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void ReviewsView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (model_ && current.isValid()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            replyTo(current.row());
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            copyText(current.row());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ReviewsView::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard (the menu key, Shift+F10) the menu is the current card's.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex at = keyboard ? currentIndex() : indexAt(event->pos());
    if (!model_ || !at.isValid()) return;
    const int row = at.row();
    const bool hasText = !model_->review(row).text.empty();
    if (!hasText && !canReply(row)) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ReviewsView> self(this);
    if (canReply(row))
        menu->addAction(replyAction(), [self, row] {
            if (self) self->replyTo(row);
        });
    if (hasText) {
        const QString text = model_->review(row).text.toQString();
        menu->addAction(copyAction(), [text] { QApplication::clipboard()->setText(text); });
    }
    menu->popup(keyboard ? viewport()->mapToGlobal(visualRect(at).center()) : event->globalPos());
}

} // namespace veyra::app_page
