// The entry points stand above everything: nothing below them reaches up.
#include <QDirIterator>
#include <QRegularExpression>

#include "support/testenv.h"

TEST(Layout, NoFileBelowTheEntryPointsIncludesOneOfTheirHeaders)
{
    // Quoted or angled, also through a relative path ("../app/startup.h").
    static const QRegularExpression includesApp(
        QStringLiteral(R"(^\s*#\s*include\s*[<"](\.\./)*app/)"), QRegularExpression::MultilineOption);
    QStringList offenders;
    int seen = 0;
    // Only these folders are scanned, recursively, for .cpp and .h files; the app folder itself is
    // left out, since its own files may include each other.
    for (const char* folder : {"core", "platform", "shell", "config", "monitor"}) {
        QDirIterator it(sourceDir() + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            ++seen;
            // The whole file is matched at once: with the multiline option, ^ matches at each line
            // start, and the repeated ../ group also catches deeper paths such as "../../app/x.h".
            if (includesApp.match(QString::fromUtf8(f.readAll())).hasMatch())
                offenders << f.fileName().mid(sourceDir().size() + 1);
        }
    }
    // If the folder path is wrong, no files are found and the check passes with nothing checked;
    // requiring more than 50 files seen rules that out.
    EXPECT_GT(seen, 50) << "the source folders were not found under " << sourceDir().toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QStringLiteral(", ")).toStdString();
}
