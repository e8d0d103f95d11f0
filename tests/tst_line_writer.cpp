#include "line_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <mutex>
#include <thread>

class TestLineWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void turnsLines_data();
    void turnsLines();
};

// The lines one turn of the loop hands over, and on which thread each is made:
// the first of a turn is made by the caller and written at once; of a turn
// with just one more, that one too (a sleeping writer's thread would keep
// its reader waiting longer than the making takes); the lines of a larger
// turn after the first are made by the writer's thread where it is asked to.
// Whoever makes them, they come out whole and in order.
void TestLineWriter::turnsLines_data()
{
    QTest::addColumn<bool>("onThread");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<bool>>("byCaller");

    QTest::newRow("one line") << true << 1 << QList<bool>{true};
    QTest::newRow("two lines") << true << 2 << QList<bool>{true, true};
    QTest::newRow("three lines") << true << 3 << QList<bool>{true, false, false};
    QTest::newRow("five lines") << true << 5 << QList<bool>{true, false, false, false, false};
    QTest::newRow("five lines, no thread") << false << 5 << QList<bool>{true, true, true, true, true};
}

void TestLineWriter::turnsLines()
{
    QFETCH(bool, onThread);
    QFETCH(int, lines);
    QFETCH(QList<bool>, byCaller);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.jsonl"));
    std::FILE *stream = std::fopen(QFile::encodeName(path).constData(), "w");
    QVERIFY(stream);

    std::mutex mutex;
    QList<bool> madeByCaller(lines, false);
    const std::thread::id caller = std::this_thread::get_id();
    {
        LineWriter writer(stream, size_t(1) << 20);
        writer.gatherShortLines(onThread);
        for (int i = 0; i < lines; ++i) {
            const std::string text = "{\"line\":" + std::to_string(i) + "}";
            writer.write(
                [&, text, i](const LineWriter::Emit &emit) {
                    {
                        std::lock_guard lock(mutex);
                        madeByCaller[i] = std::this_thread::get_id() == caller;
                    }
                    return emit(std::string_view(text).substr(0, 5)) && emit(std::string_view(text).substr(5));
                },
                text.size());
        }
        writer.flush();
        // Its end waits until what the thread holds is written.
    }
    std::fclose(stream);

    std::lock_guard lock(mutex);
    QCOMPARE(madeByCaller, byCaller);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (int i = 0; i < lines; ++i)
        expected += "{\"line\":" + QByteArray::number(i) + "}\n";
    QCOMPARE(file.readAll(), expected);
}

QTEST_APPLESS_MAIN(TestLineWriter)
#include "tst_line_writer.moc"
