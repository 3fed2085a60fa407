// The main of the core's test program: the core links no widgets and no
// browser, so neither does this program. A QCoreApplication gives the event
// loop that network replies and timers need; each test case gets a temporary
// home of its own.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStandardPaths>

#include "support/testhome.h"

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TemporaryHomePerTest);
    return RUN_ALL_TESTS();
}
