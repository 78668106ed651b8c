#include "data/http/failure.h"

namespace veyra {

QString failureText(const std::exception& e) {
    if (auto* f = dynamic_cast<const Failure*>(&e)) return f->text();
    return QString::fromUtf8(e.what());
}

QString failureText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return failureText(ex);
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace veyra
