#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct Fts5Tokenizer;

namespace veyra {

// Every word the review index holds, kept in `review_terms` beside it. A typed word is a
// prefix, and the index answers a prefix by merging the whole lists of every word it starts
// before giving a first row: for a common word that is most of the index. With the words it
// stands for at hand, the search asks for those words themselves, which the index walks newest
// first and stops after the first results. Words are cut by the index's own tokenizer, so the
// table holds exactly the index's words (and, after a text was replaced, a few it no longer
// holds, which match nothing).
class IndexTerms {
public:
    explicit IndexTerms(sqlite3* db);
    ~IndexTerms();
    IndexTerms(const IndexTerms&) = delete;
    IndexTerms& operator=(const IndexTerms&) = delete;

    // Texts one write cuts into words itself. Past them (a first import) the write reads the
    // index's whole word list once instead, which costs about a second at a million reviews where
    // cutting them all again took tens of seconds.
    static constexpr int cutTexts = 10000;

    // The index's words of a text (as given to the index), noted for the next save().
    void add(std::string_view text);
    // Writes the words noted since the last save; inside the caller's transaction.
    void save();
    // Forgets what was noted (the transaction was rolled back).
    void drop();

    // The index query for these typed words (folded, see searchTerms): each word's prefix
    // as the exact words the index holds for it when there are at most `most` of them, else
    // the prefix itself. None when a word's prefix starts no word of the index: nothing matches.
    std::optional<QString> query(const std::vector<QString>& words, int most) const;

private:
    std::vector<std::string> tokens(std::string_view text, int flags) const;

    sqlite3* db_;
    struct Api;
    std::unique_ptr<Api> api_;
    // Looked up by the tokenizer's bytes, copied only when new.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> pending_;
    int texts_ = 0;
};

} // namespace veyra
