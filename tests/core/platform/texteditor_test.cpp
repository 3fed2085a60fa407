// The plain-text editor is a program found by name on the search path and
// started with the file as its one argument, never through a shell.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "platform/texteditor.h"
#include "support/fakeprogram.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

TEST(PlainTextEditor, NoneOnThePathStartsNothing) {
    FakeProgramPath path;
    EXPECT_EQ(FindPlainTextEditor(), QString());
    const QString file = testhome::Root() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(transfertest::WriteFile(file, "text"));
    EXPECT_FALSE(OpenInPlainTextEditor(file));
}

TEST(PlainTextEditor, TheFirstKnownEditorGetsTheAbsolutePathAsItsOnlyArgument) {
    FakeProgramPath path;
    path.Add(QStringLiteral("mousepad"));
    const QString preferred = path.Add(QStringLiteral("gedit"));
    EXPECT_EQ(FindPlainTextEditor(), preferred);

    // A name that a shell would split, expand or take for an option.
    const QString folder = testhome::MakeFolder(QStringLiteral("my notes"));
    const QString name = QStringLiteral("-n $(touch pwned); rm *.txt");
    ASSERT_TRUE(transfertest::WriteFile(folder + QLatin1Char('/') + name, "text"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const bool started = OpenInPlainTextEditor(name);
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);
    EXPECT_EQ(path.LastArguments(), QStringList{folder + QLatin1Char('/') + name});
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pwned")));
}

}  // namespace
