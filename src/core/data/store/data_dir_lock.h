#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace veyra {

// One data directory, one writer: a lock file in the directory, held for the life of the
// program that writes there. A lock left by a program that crashed (its process is gone) is
// taken over.
class DataDirLock {
public:
    static constexpr const char* fileName = "veyra.lock";

    enum class Outcome {
        held,        // this program is the directory's one writer
        busy,        // another running program holds it
        unavailable, // no lock file can be made (a read-only directory): nobody can write there
    };

    explicit DataDirLock(QString directory);
    ~DataDirLock(); // releases the lock
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    // Makes the directory (owner-only) when missing, then tries the lock once.
    Outcome acquire();

    const QString& directory() const { return dir_; }
    // The other holder when busy: "veyra-dev, process 1234"; else empty.
    QString holder() const;
    // Why the lock is unavailable; else empty.
    const QString& reason() const { return reason_; }

private:
    QString dir_;
    std::unique_ptr<QLockFile> lock_;
    QString reason_;
};

// The text a second program gives when the directory is busy.
QString directoryBusyText(const DataDirLock& lock);

} // namespace veyra
