#pragma once

#include <QStringList>
#include <functional>

class QListView;

namespace veyra {

// What a list's rows offer a screen reader besides their text: action names per row, and what
// each does. Without `names`, every row offers one action that activates it as Return would.
struct ListItemActions {
    std::function<QStringList(int row)> names;
    std::function<void(int row, const QString& name)> run;
    std::function<QString(const QString& name)> key; // the key that does the same, if any
};

// Reads `view` as a list of items: each row's name and description from the model's
// AccessibleTextRole and AccessibleDescriptionRole, focused only while the view has focus (Qt's
// own cells stay "focused" once current), and the rows' actions. Call again after setModel.
void setAccessibleList(QListView* view, ListItemActions actions = {});

} // namespace veyra
