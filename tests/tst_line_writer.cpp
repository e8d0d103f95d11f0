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
    void writesLines_data();
    void writesLines();
};

// Lines are made on the writer's own thread, never the caller's, and come out
// whole and in order, each with its line feed, however they were cut into
// pieces and however large; what waits when the writer goes is written.
void TestLineWriter::writesLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("largeEvery"); // every n-th line is 1 MiB; 0: none

    QTest::newRow("one line") << 1 << 0;
    QTest::newRow("a burst") << 300 << 0;
    QTest::newRow("large lines among short ones") << 40 << 7;
}

void TestLineWriter::writesLines()
{
    QFETCH(int, lines);
    QFETCH(int, largeEvery);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.jsonl"));
    std::FILE *stream = std::fopen(QFile::encodeName(path).constData(), "w");
    QVERIFY(stream);

    const auto textOf = [largeEvery](int i) {
        const bool large = largeEvery > 0 && i % largeEvery == 0;
        return "{\"line\":" + std::to_string(i) + (large ? ",\"x\":\"" + std::string(1 << 20, 'x') + "\"" : "") + "}";
    };
    std::mutex mutex;
    int madeByCaller = 0;
    const std::thread::id caller = std::this_thread::get_id();
    {
        LineWriter writer(stream, size_t(64) << 20);
        for (int i = 0; i < lines; ++i) {
            const std::string text = textOf(i);
            writer.write(
                [&, text](const LineWriter::Emit &emit) {
                    {
                        std::lock_guard lock(mutex);
                        madeByCaller += std::this_thread::get_id() == caller ? 1 : 0;
                    }
                    // In pieces of 5000 bytes and a short first one.
                    if (!emit(std::string_view(text).substr(0, 5)))
                        return false;
                    for (size_t at = 5; at < text.size(); at += 5000) {
                        if (!emit(std::string_view(text).substr(at, 5000)))
                            return false;
                    }
                    return true;
                },
                text.size());
        }
        // Its end waits until what the thread holds is written.
    }
    std::fclose(stream);

    QCOMPARE(madeByCaller, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (int i = 0; i < lines; ++i)
        expected += QByteArray::fromStdString(textOf(i)) + '\n';
    QCOMPARE(file.readAll(), expected);
}

QTEST_APPLESS_MAIN(TestLineWriter)
#include "tst_line_writer.moc"
