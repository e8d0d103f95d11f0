#include "net/picture_worker.h"

#include <QMetaObject>

PictureWorker::PictureWorker(QObject *parent) : QObject(parent), m_drawer(new QObject)
{
    m_drawer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_drawer, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("pictures"));
    m_thread.start();
}

PictureWorker::~PictureWorker()
{
    m_thread.quit();
    m_thread.wait();
}

bool PictureWorker::draw(const PrintJob &job, qint64 paperMm, Done done)
{
    if (!m_picture || m_pending >= maxPending)
        return false;
    ++m_pending;
    // The job and the function are copies: the journal may let the entry go
    // meanwhile, and its ticket is shared, immutable data.
    QMetaObject::invokeMethod(m_drawer, [this, picture = m_picture, job, paperMm, done = std::move(done)] {
        const QByteArray png = picture(job, paperMm);
        // Back on the loop's thread; the destructor waits for this thread,
        // so `this` is still there.
        QMetaObject::invokeMethod(this, [this, png, done] {
            --m_pending;
            done(png);
        });
    });
    return true;
}
