#pragma once

#include <QCoreApplication>
#include <QTest>
#include <clocale>
#include <ctime>

namespace veyra::test {

// Runs a test object with the process locale C and a fixed time zone, so that a figure that
// follows the system locale instead of the interface language, or a day boundary taken in the
// wrong zone, shows.
template <class Test> int runInZone(int argc, char** argv, const char* zone) {
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    std::setlocale(LC_ALL, "C");
    qputenv("TZ", zone);
    tzset();
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace veyra::test
