#pragma once

#include "model/models.h"

#include <QObject>
#include <QThread>

#include <functional>

// Draws receipt pictures on a thread of its own, one at a time, so that a
// tall printout never holds up the event loop; a few more wait their turn.
class PictureWorker : public QObject
{
public:
    // The PNG of a print on paper of the given width; empty when it cannot be made.
    using Picture = std::function<QByteArray(const PrintJob &job, qint64 paperMm)>;
    using Done = std::function<void(const QByteArray &png)>;

    // Pictures being drawn or waiting; past them a request is turned away.
    static constexpr int maxPending = 4;

    explicit PictureWorker(QObject *parent = nullptr);
    // Waits for the picture being drawn; those still waiting are dropped.
    ~PictureWorker() override;

    void setPicture(Picture picture) { m_picture = std::move(picture); }
    bool hasPicture() const { return bool(m_picture); }

    // Queues a picture; `done` runs on this object's thread when it is made.
    // False, and nothing queued, when maxPending are pending already.
    bool draw(const PrintJob &job, qint64 paperMm, Done done);

private:
    QThread m_thread;
    QObject *m_drawer; // lives on m_thread
    Picture m_picture;
    int m_pending = 0;
};
