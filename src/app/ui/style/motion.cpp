#include "ui/style/motion.h"

#include "ui/style/tokens.h"

#include <QObject>

namespace veyra::style {

QVariantAnimation* animate(QObject* owner, const char* key, int ms, QEasingCurve curve,
                           std::function<void(qreal)> step) {
    const QString name = QString::fromLatin1(key);
    for (auto* running : owner->findChildren<QVariantAnimation*>(name, Qt::FindDirectChildrenOnly)) {
        running->stop();
        running->deleteLater();
        running->setObjectName({});
    }
    if (!motion::enabled() || ms <= 0) {
        step(1.0);
        return nullptr;
    }
    auto* a = new QVariantAnimation(owner);
    a->setObjectName(name);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner,
                     [step = std::move(step)](const QVariant& v) { step(v.toReal()); });
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

} // namespace veyra::style
