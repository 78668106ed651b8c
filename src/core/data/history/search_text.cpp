#include "data/history/search_text.h"

#include <algorithm>

namespace veyra {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing;
}

// One UTF-16 unit folded: base letter of a canonical decomposition, lower case, ı as i;
// combining marks fold to nothing.
QString foldUnit(QChar c) {
    if (c.category() == QChar::Mark_NonSpacing) return {};
    if (c.decompositionTag() == QChar::Canonical) {
        const QString d = c.decomposition();
        if (!d.isEmpty()) c = d.front();
    }
    if (c == QChar(0x0131) || c == QChar(0x0130)) return QStringLiteral("i");
    return QString(c).toLower();
}

} // namespace

QString indexedText(QStringView text) {
    QString out = text.toString();
    for (QChar& c : out)
        if (c == QChar(0x0131)) c = QLatin1Char('i');
    return out;
}

std::vector<QString> searchTerms(QStringView typed) {
    std::vector<QString> terms;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty() && std::find(terms.begin(), terms.end(), word) == terms.end())
            terms.push_back(word);
        word.clear();
    };
    for (QChar c : typed) {
        if (isWordChar(c))
            word += foldUnit(c);
        else
            flush();
    }
    flush();
    return terms;
}

QString indexQuery(const std::vector<QString>& terms) {
    QString q;
    for (const QString& t : terms) {
        if (!q.isEmpty()) q += QLatin1Char(' ');
        // Words hold only letters, digits and marks: no quote can end the string early.
        q += QLatin1Char('"') + t + QLatin1String("\"*");
    }
    return q;
}

std::vector<std::pair<int, int>> matchSpans(QStringView text, const std::vector<QString>& terms) {
    std::vector<std::pair<int, int>> spans;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        // One word: folded, with the end in the text of each folded unit.
        const int start = i;
        QString folded;
        std::vector<int> ends;
        while (i < n && isWordChar(text[i])) {
            const QString f = foldUnit(text[i]);
            ++i;
            for (QChar c : f) {
                folded += c;
                ends.push_back(i);
            }
            // A mark extends the unit before it.
            if (f.isEmpty() && !ends.empty()) ends.back() = i;
        }
        int best = 0;
        for (const QString& t : terms)
            if (t.size() > best && folded.startsWith(t)) best = int(t.size());
        if (best > 0) {
            int end = ends[std::size_t(best - 1)];
            while (end < n && text[end].category() == QChar::Mark_NonSpacing)
                ++end;
            spans.emplace_back(start, end);
        }
    }
    return spans;
}

} // namespace veyra
