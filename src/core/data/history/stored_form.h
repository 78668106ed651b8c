#pragma once

// How review ids and texts are kept in the history database. Ids of the stores' usual shapes
// are kept as their bytes (a Play id's base64url part, an App Store id's UUID), texts as raw
// deflate with a built-in dictionary of review words; anything else stays plain TEXT. A stored
// BLOB starts with a tag byte saying which form it is, so every form read back is exactly what
// was written.
#include "data/history/sqlite_stmt.h"

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace veyra::stored {

// The packed form of an id, or none when it has no shorter one.
std::optional<std::string> packId(std::string_view id);
std::string unpackId(std::string_view packed);

// The deflated form of a text, or none when it is not shorter.
std::optional<std::string> packText(std::string_view text);
// HistoryDamaged when the bytes are no form this program writes.
std::string unpackText(std::string_view packed);

// Binding and reading the stored forms.
void bindId(sql::Stmt& s, int i, std::string_view id);
Text id(const sql::Stmt& s, int c);
void bindText(sql::Stmt& s, int i, std::string_view text);
void bindText(sql::Stmt& s, int i, const MaybeText& text);
Text text(const sql::Stmt& s, int c);
MaybeText maybeText(const sql::Stmt& s, int c);

// The SQL giving a language, app version or device column (kept as an id of `review_names`)
// back as its text; NULL stays NULL.
QByteArray name(const char* column);

// Review row ids are the second of the time first written × 16 + n (the next free one), so the
// word index lists newest first without sorting and its gaps between row ids stay short.
inline constexpr int rowSecondBits = 4;
std::int64_t firstRow(DateTime time);
// A review row keeps its time as the distance from its id's second: no bytes on that second,
// three within it, where the whole time took eight. Exact for any id, also after the review's
// time changed.
std::int64_t keptTime(std::int64_t row, DateTime time);
DateTime reviewTime(std::int64_t row, std::int64_t kept);
// The SQL giving the review time of the `reviews` row named `alias`, in microseconds.
QByteArray reviewTime(const char* alias);

// SQL functions over the stored forms on this connection: plain(x) reads a stored text back,
// packed_id(x) and packed_text(x) store a plain one (for moving older rows).
void addFunctions(sqlite3* db);

} // namespace veyra::stored
