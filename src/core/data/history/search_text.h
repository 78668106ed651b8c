#pragma once

#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace veyra {

// Review text as the search index receives it. The index's tokenizer folds case and
// strips accents (ç→c, ş→s, İ→i) but keeps the dotless ı apart from i, which Turkish
// users type as i on a keyboard without it; this folds that one.
QString indexedText(QStringView text);

// The words of what the user typed, folded the way the index folds them; punctuation and
// query operators are dropped, so typed text never becomes query syntax.
std::vector<QString> searchTerms(QStringView typed);

// The index query for those words: every word as a quoted prefix, all required. Empty
// without words.
QString indexQuery(const std::vector<QString>& terms);

// Where the words match inside `text` (word prefixes, folded as the index folds): [start,
// end) in UTF-16 units, sorted and not overlapping.
std::vector<std::pair<int, int>> matchSpans(QStringView text, const std::vector<QString>& terms);

} // namespace veyra
