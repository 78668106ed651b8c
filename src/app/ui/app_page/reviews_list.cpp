#include "ui/app_page/reviews_list.h"

#include "figures/format.h"
#include "l10n.h"
#include "ui/app_page/app_page_logic.h"
#include "ui/app_page/reply_book.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

namespace veyra::app_page {
namespace {

namespace color = style::color;

constexpr int pad = style::space::m;
constexpr int gap = style::space::m / 2;
constexpr int starSize = 14;

int wrappedHeight(const QFont& font, int width, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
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

QString replyLine(const Review& review) {
    return t("Cevabın: ", "Your reply: ") + (review.reply ? review.reply->toQString() : QString());
}

QString replyButtonText(bool sending) {
    return sending ? t("Gönderiliyor…", "Sending…") : t("Cevapla", "Reply");
}

// ---------------------------------------------------------------------------- model

ReviewsModel::ReviewsModel(QString appId, QObject* parent)
    : QAbstractListModel(parent), appId_(std::move(appId)) {
    connect(&ReplyBook::instance(), &ReplyBook::sendingChanged, this, &ReviewsModel::sendingChanged);
}

void ReviewsModel::setReviews(List<Review> reviews) {
    if (reviews.sharesWith(reviews_) && !reviews_.empty()) return;
    beginResetModel();
    reviews_ = std::move(reviews);
    rows_ = visibleReviews(reviews_, stars_, unanswered_);
    endResetModel();
}

void ReviewsModel::setFilter(std::optional<int> stars, bool unansweredOnly) {
    if (stars == stars_ && unansweredOnly == unanswered_) return;
    beginResetModel();
    stars_ = stars;
    unanswered_ = unansweredOnly;
    rows_ = visibleReviews(reviews_, stars_, unanswered_);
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
    case Qt::AccessibleDescriptionRole:
        // Reply is an action of the item, not a word of its text; a reply on its way is said.
        if (r.reply) return reviewBody(r) + QStringLiteral("\n") + replyLine(r);
        if (isSending(index.row())) return reviewBody(r) + QStringLiteral("\n") + replyButtonText(true);
        return reviewBody(r);
    default:
        return {};
    }
}

void ReviewsModel::sendingChanged(const QString& appId) {
    if (appId != appId_ || rows_.empty()) return;
    Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::AccessibleDescriptionRole});
}

// ---------------------------------------------------------------------------- layout

ReviewCardFonts reviewCardFonts(const QFont& base) {
    Q_UNUSED(base);
    return {style::font(style::type::body), style::font(style::type::body, QFont::DemiBold),
            style::font(style::type::small)};
}

ReviewCardLayout layoutReviewCard(const Review& review, int width, const ReviewCardFonts& fonts) {
    ReviewCardLayout l;
    const int inner = std::max(width - 2 * pad, 40);
    const QFontMetrics author(fonts.author), small(fonts.small), body(fonts.body);
    int y = pad;
    const int firstLine = std::max({author.height(), small.height(), starSize});
    l.stars = QRect(pad, y + (firstLine - starSize) / 2, starSize * 5, starSize);
    const QString meta = reviewMeta(review);
    const int metaWidth = std::min(small.horizontalAdvance(meta) + 1, inner / 2);
    l.meta = QRect(pad + inner - metaWidth, y, metaWidth, firstLine);
    const int authorLeft = l.stars.right() + 1 + gap;
    l.author = QRect(authorLeft, y, std::max(l.meta.left() - gap - authorLeft, 0), firstLine);
    y += firstLine + gap;

    l.text = QRect(pad, y, inner, wrappedHeight(fonts.body, inner, reviewBody(review)));
    y += l.text.height() + gap;

    if (review.reply) {
        const int h = wrappedHeight(fonts.body, inner - 2 * gap, replyLine(review));
        l.reply = QRect(pad, y, inner, h + 2 * gap);
        y += l.reply.height();
    } else {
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

// ---------------------------------------------------------------------------- delegate

ReviewDelegate::ReviewDelegate(QListView* view)
    : QStyledItemDelegate(view), view_(view), fonts_(reviewCardFonts(view->font())) {}

int ReviewDelegate::cardWidth() const {
    return std::max(view_->viewport()->width(), 200);
}

const ReviewCardLayout& ReviewDelegate::layoutFor(const ReviewsModel& model, int row) const {
    const Review& r = model.review(row);
    const int width = cardWidth();
    Cached& c = cache_[r.id.toQString()];
    if (c.width != width || c.answered != bool(r.reply)) {
        c.width = width;
        c.answered = bool(r.reply);
        c.layout = layoutReviewCard(r, width, fonts_);
    }
    return c.layout;
}

QSize ReviewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ReviewsModel*>(index.model());
    if (!model) return {};
    return {cardWidth(), layoutFor(*model, index.row()).height};
}

void ReviewDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ReviewsModel*>(index.model());
    if (!model) return;
    const Review& r = model->review(index.row());
    const ReviewCardLayout& l = layoutFor(*model, index.row());
    const bool sending = !r.reply && model->isSending(index.row());
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);

    const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
    p->setPen(QPen(focused ? color::info : color::border, 1));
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

    p->setFont(fonts_.body);
    p->setPen(r.text.empty() ? color::muted : color::text);
    p->drawText(l.text, Qt::TextWordWrap, reviewBody(r));

    if (r.reply) {
        p->setPen(Qt::NoPen);
        p->setBrush(color::raised);
        p->drawRoundedRect(l.reply, style::radius::control / 2, style::radius::control / 2);
        p->setPen(color::muted);
        p->drawText(l.reply.adjusted(gap, gap, -gap, -gap), Qt::TextWordWrap, replyLine(r));
    } else {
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
    if (r.reply || reviews->isSending(index.row())) return false;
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

// One review card as a screen reader meets it: its stars, author and date as the name, its text
// and reply as the description, and the card's buttons as actions.
class ReviewItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ReviewItemAccessible(ReviewsView* view, int row) : view_(view), row_(row) {}

    bool isValid() const override { return view_ && view_->reviews() && row_ < view_->reviews()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const QModelIndex i = view_->reviews()->index(row_);
        if (t == QAccessible::Name) return i.data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description) return i.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = view_->visualRect(view_->reviews()->index(row_));
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        const bool current = view_->currentIndex().row() == row_;
        s.focused = current && view_->hasFocus();
        s.active = current;
        if (!view_->visualRect(view_->reviews()->index(row_)).intersects(view_->viewport()->rect()))
            s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (!isValid()) return names;
        if (view_->canReply(row_)) names << replyAction();
        if (!view_->reviews()->review(row_).text.empty()) names << copyAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == replyAction()) view_->replyTo(row_);
        if (name == copyAction()) view_->copyText(row_);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == replyAction()) return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        if (name == copyAction())
            return {QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QPointer<ReviewsView> view_;
    int row_;
};

// The list of cards: its children are the cards, one per visible review.
class ReviewsAccessible : public QAccessibleWidget {
public:
    explicit ReviewsAccessible(ReviewsView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ReviewsView* view() const { return static_cast<ReviewsView*>(widget()); }

    int childCount() const override { return view()->reviews() ? view()->reviews()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return view()->accessibleItem(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; child && i < childCount(); ++i)
            if (view()->accessibleItem(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
};

QAccessibleInterface* reviewsAccessible(const QString&, QObject* object) {
    if (auto* view = qobject_cast<ReviewsView*>(object)) return new ReviewsAccessible(view);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------- view

ReviewsView::ReviewsView(QWidget* parent) : QListView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Rows are measured a batch at a time, so the first paint never waits for all of them.
    setLayoutMode(QListView::Batched);
    setBatchSize(60);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAccessibleName(t("Yorumlar", "Reviews"));
    static const bool factory = [] {
        QAccessible::installFactory(reviewsAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    // The list view's base made Qt's own interface while it was not yet a ReviewsView.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this);
    if (made && !dynamic_cast<ReviewsAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    auto* delegate = new ReviewDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &ReviewDelegate::replyRequested, this, &ReviewsView::replyRequested);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, color::background);
    viewport()->setPalette(pal);
}

ReviewsView::~ReviewsView() {
    forgetAccessibleItems();
}

void ReviewsView::setReviewsModel(ReviewsModel* model) {
    forgetAccessibleItems();
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    setModel(model);
    if (!model) return;
    // Items stand for rows: when the rows change, they are made again.
    connect(model, &QAbstractItemModel::modelReset, this, &ReviewsView::forgetAccessibleItems);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ReviewsView::forgetAccessibleItems);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ReviewsView::forgetAccessibleItems);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ReviewsView::forgetAccessibleItems);
}

bool ReviewsView::canReply(int row) const {
    return model_ && row >= 0 && row < model_->rowCount() && !model_->review(row).reply &&
           !model_->isSending(row);
}

void ReviewsView::replyTo(int row) {
    if (canReply(row)) Q_EMIT replyRequested(row);
}

void ReviewsView::copyText(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return;
    const QString text = model_->review(row).text.toQString();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

QAccessibleInterface* ReviewsView::accessibleItem(int row) {
    auto found = accessibleItems_.constFind(row);
    if (found != accessibleItems_.constEnd()) return QAccessible::accessibleInterface(*found);
    auto* item = new ReviewItemAccessible(this, row);
    accessibleItems_.insert(row, QAccessible::registerAccessibleInterface(item));
    return item;
}

void ReviewsView::forgetAccessibleItems() {
    for (unsigned id : std::as_const(accessibleItems_))
        QAccessible::deleteAccessibleInterface(id);
    accessibleItems_.clear();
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
