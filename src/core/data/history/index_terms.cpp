/*
 * Cuts texts into words with the index's own FTS5 unicode61 tokenizer, found through the fts5()
 * SQL function, and keeps those words in `review_terms`. During a write, add() notes each text's
 * new words in `pending_` and save() inserts them inside the caller's transaction. Past `cutTexts`
 * texts, save() instead copies the index's whole word list through an fts5vocab table. drop()
 * clears the notes after a rollback. query() turns typed words into an index query of exact words
 * or prefixes.
 */
#include "data/history/index_terms.h"

#include "data/history/search_text.h"
#include "data/history/sqlite_stmt.h"

namespace veyra {

namespace {

// The index's tokenizer with the arguments the index was made with.
const char* const tokenizerArgs[] = {"remove_diacritics", "2"};

// Makes a token one FTS5 string by doubling any quote inside, so ab"c becomes "ab""c".
QString quoted(std::string_view token) {
    QString q = QStringLiteral("\"");
    for (const QChar c : QString::fromUtf8(token.data(), qsizetype(token.size()))) {
        if (c == QLatin1Char('"')) q += QLatin1Char('"');
        q += c;
    }
    return q + QLatin1Char('"');
}

} // namespace

// Owns the tokenizer instance; it is deleted only when xCreate made one.
struct IndexTerms::Api {
    fts5_tokenizer tokenizer{};
    Fts5Tokenizer* instance = nullptr;
    ~Api() {
        if (instance) tokenizer.xDelete(instance);
    }
};

IndexTerms::IndexTerms(sqlite3* db) : db_(db), api_(std::make_unique<Api>()) {
    fts5_api* fts = nullptr;
    {
        sqlite3_stmt* s = nullptr;
        // fts5() hands out its API pointer through a pointer bound as "fts5_api_ptr"; if that
        // fails, `fts` stays null and the constructor throws below.
        sql::check(db, sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &s, nullptr));
        sqlite3_bind_pointer(s, 1, &fts, "fts5_api_ptr", nullptr);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    void* context = nullptr;
    if (!fts || fts->xFindTokenizer(fts, "unicode61", &context, &api_->tokenizer) != SQLITE_OK ||
        api_->tokenizer.xCreate(context, const_cast<const char**>(tokenizerArgs), 2, &api_->instance) !=
            SQLITE_OK)
        throw HistoryError(t("Geçmiş veritabanı: kelime ayırıcı yok.", "History database: no tokenizer."));
}

IndexTerms::~IndexTerms() = default;

std::vector<std::string> IndexTerms::tokens(std::string_view text, int flags) const {
    std::vector<std::string> out;
    // Copies each token's bytes; the tokenizer's buffer is not kept past the callback.
    const auto each = [](void* into, int, const char* token, int size, int, int) {
        static_cast<std::vector<std::string>*>(into)->emplace_back(token, std::size_t(size));
        return SQLITE_OK;
    };
    api_->tokenizer.xTokenize(api_->instance, &out, flags, text.data(), int(text.size()), each);
    return out;
}

void IndexTerms::add(std::string_view text) {
    // `texts_` keeps counting past the limit. At cutTexts + 1 the notes are freed once, because
    // save() will read the whole word list, and later texts skip tokenizing.
    if (++texts_ > cutTexts) {
        if (texts_ == cutTexts + 1) pending_ = {};
        return;
    }
    const auto each = [](void* into, int, const char* token, int size, int, int) {
        auto& pending = *static_cast<decltype(pending_)*>(into);
        const std::string_view word(token, std::size_t(size));
        // Looks up by string_view through the transparent hash, so a string is built only for a
        // word not noted yet.
        if (pending.find(word) == pending.end()) pending.emplace(word);
        return SQLITE_OK;
    };
    api_->tokenizer.xTokenize(api_->instance, &pending_, FTS5_TOKENIZE_DOCUMENT, text.data(),
                              int(text.size()), each);
}

void IndexTerms::drop() {
    pending_.clear();
    texts_ = 0;
}

void IndexTerms::save() {
    if (texts_ > cutTexts) {
        // The index's word list includes what this transaction added.
        sql::exec(
            db_,
            "CREATE VIRTUAL TABLE IF NOT EXISTS temp.review_vocab USING fts5vocab(main, review_fts, row);"
            "INSERT OR IGNORE INTO review_terms SELECT term FROM temp.review_vocab");
        drop();
        return;
    }
    // A new count starts for the next transaction.
    texts_ = 0;
    if (pending_.empty()) return;
    sql::Stmt insert(db_, "INSERT OR IGNORE INTO review_terms(term) VALUES(?1)");
    for (const std::string& term : pending_)
        insert.bind(1, std::string_view(term)).run();
    pending_.clear();
}

std::optional<QString> IndexTerms::query(const std::vector<QString>& words, int most) const {
    // One statement serves every word; it is reset after each.
    sql::Stmt starting(db_, "SELECT term FROM review_terms WHERE term >= ?1 AND term < ?2 LIMIT ?3");
    QString q;
    for (const QString& word : words) {
        // Groups need the AND spelled out.
        if (!q.isEmpty()) q += QLatin1String(" AND ");
        const QByteArray typed = word.toUtf8();
        const std::vector<std::string> cut = tokens({typed.constData(), std::size_t(typed.size())},
                                                    FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX);
        // A word the tokenizer splits in two or drops entirely has no single prefix to look up.
        if (cut.size() != 1) {
            // Not one word to the index: asked as typed.
            q += indexQuery({word});
            continue;
        }
        const std::string& prefix = cut.front();
        // Every word that starts with the prefix sorts before the prefix with its last byte raised
        // (UTF-8 never holds 0xff, so the raise does not carry).
        std::string end = prefix;
        // For example, the prefix "ab" gives the bound "ac", so the range takes "ab", "abc" and
        // "abz…" but not "ac".
        end.back() = char(std::uint8_t(end.back()) + 1);
        starting.bind(1, std::string_view(prefix))
            .bind(2, std::string_view(end))
            .bind(3, std::int64_t(most + 1));
        std::vector<std::string> found;
        while (starting.step())
            found.emplace_back(starting.text(0));
        starting.reset();
        // The words are ANDed, so one prefix that starts no word means nothing can match.
        if (found.empty()) return std::nullopt;
        if (int(found.size()) > most) {
            q += indexQuery({word});
            continue;
        }
        // With found words "app" and "apple", this appends ("app" OR "apple").
        q += QLatin1Char('(');
        for (std::size_t i = 0; i < found.size(); ++i)
            q += (i ? QStringLiteral(" OR ") : QString()) + quoted(found[i]);
        q += QLatin1Char(')');
    }
    return q;
}

} // namespace veyra
