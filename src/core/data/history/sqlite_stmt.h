#pragma once

// The history's few SQLite helpers: a failure as the history's exceptions, a statement bound by
// position from 1 and stepped to its rows, and a plain run of SQL text.
#include "data/history/history_store.h"
#include "l10n.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <type_traits>

namespace veyra::sql {

// A not-a-database or corrupt file is HistoryDamaged (set aside and rebuilt); anything else,
// a full disk or a lock, is HistoryError.
[[noreturn]] inline void fail(sqlite3* db, int rc) {
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const QString text = t("Geçmiş veritabanı: ", "History database: ") + detail;
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) throw HistoryDamaged(text);
    throw HistoryError(text);
}

inline void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, rc);
}

inline void exec(sqlite3* db, const char* sql) {
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

class Stmt {
public:
    Stmt(sqlite3* db, const QByteArray& sql) : db_(db) {
        check(db, sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s_, nullptr));
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, std::int64_t v) {
        check(db_, sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, double v) {
        check(db_, sqlite3_bind_double(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, std::string_view v) {
        check(db_, sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bindBlob(int i, std::string_view v) {
        check(db_, sqlite3_bind_blob(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bindNull(int i) {
        check(db_, sqlite3_bind_null(s_, i));
        return *this;
    }
    Stmt& bind(int i, const QByteArray& v) {
        return bind(i, std::string_view(v.constData(), std::size_t(v.size())));
    }
    Stmt& bind(int i, const MaybeText& v) {
        if (!v) return bindNull(i);
        return bind(i, v->view());
    }
    template <class T> Stmt& bind(int i, const std::optional<T>& v) {
        if (!v) return bindNull(i);
        return bind(i, *v);
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // A kept statement must be usable again after a failure.
        try {
            fail(db_, rc);
        } catch (...) {
            sqlite3_reset(s_);
            throw;
        }
    }
    void run() {
        step();
        reset();
    }
    void reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    std::int64_t integer(int c) const { return sqlite3_column_int64(s_, c); }
    double real(int c) const { return sqlite3_column_double(s_, c); }
    bool isNull(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string_view text(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(s_, c))) : std::string_view();
    }
    bool isBlob(int c) const { return sqlite3_column_type(s_, c) == SQLITE_BLOB; }
    std::string_view blob(int c) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
        return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(s_, c))) : std::string_view();
    }
    MaybeText maybeText(int c) const { return isNull(c) ? MaybeText() : MaybeText(Text(text(c))); }
    template <class T> std::optional<T> maybe(int c) const {
        if (isNull(c)) return std::nullopt;
        if constexpr (std::is_same_v<T, double>)
            return real(c);
        else
            return T(integer(c));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

} // namespace veyra::sql
