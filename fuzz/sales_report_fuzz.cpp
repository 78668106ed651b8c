// The App Store sales summary: gzip, then tab-separated rows.
#include "data/appstore/appstore_source.h"
#include "data/store/local_files.h"
#include "fuzz_kit.h"

#include <QHash>
#include <cmath>

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // First byte: the rest is a gzip stream, or the report text itself, so the rows are
    // reached without the fuzzer having to learn deflate.
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    // A smaller cap than the program's: a bomb then costs milliseconds, not seconds, per run.
    constexpr qsizetype cap = qsizetype(4) << 20;
    try {
        const QByteArray text = (data[0] & 1) ? rest : AppStoreSource::gunzip(rest, cap);
        if (text.size() > cap) fuzz::fail("a report unpacked past its cap");
        if (!isValidUtf8(text)) return 0;
        const std::vector<IosSale> rows = AppStoreSource::parseSalesReport(QString::fromUtf8(text));
        if (qsizetype(rows.size()) > AppStoreSource::maxSaleRowsPerDay) fuzz::fail("a day past its rows");
        QHash<Text, qsizetype> perApp;
        for (const IosSale& row : rows)
            if (++perApp[row.appleId] > AppStoreSource::maxSaleRowsPerApp + 1)
                fuzz::fail("an app past its rows");
        const std::vector<InAppProceeds> proceeds = AppStoreSource::parseProceeds(QString::fromUtf8(text));
        if (qsizetype(proceeds.size()) > AppStoreSource::maxSaleRowsPerDay)
            fuzz::fail("proceeds past their rows");
        for (const InAppProceeds& p : proceeds)
            if (!std::isfinite(p.proceeds)) fuzz::fail("proceeds that are no number");
    } catch (const Failure&) {
    }
    return 0;
}
