#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QWidget;

namespace veyra::host {

// The local socket of the program that holds a data directory: one per user and directory.
QString instanceName(const QString& dataDir);

// Listens for a second Veyra started on the same data directory; each asks once to be shown.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    // Only the holder of the directory's lock listens, so a socket a crashed run left behind
    // can be replaced safely.
    bool listen(const QString& name);
    QString serverName() const { return server_.serverName(); }

Q_SIGNALS:
    void raiseRequested();

private:
    void serve(class QLocalSocket* peer);
    QLocalServer server_;
};

// Asks the program listening under `name` to show its window; true once it confirmed.
bool askToRaise(const QString& name, int timeoutMs = 3000);

// Shows the window: restored when minimised, raised above the others and given the focus.
void bringToFront(QWidget* window);

} // namespace veyra::host
