#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace veyra::test {

// The descendant of `parent` of type T named `name`, found as a user's tool would find it. A
// test stops here, naming what is missing, instead of crashing on a null pointer later.
template <class T> T* child(const QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named \"%s\" under %s", T::staticMetaObject.className(), name,
               parent->metaObject()->className());
    return found;
}

} // namespace veyra::test
