#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The journal as one screen lists it, filtered by result and by printer;
// the filters live as long as the screen.
class JournalFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(qint64 printerId READ printerId WRITE setPrinterId NOTIFY printerIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit JournalFilterModel(QObject *parent = nullptr);

    // "all", "ok" or "err".
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // 0 for every printer.
    qint64 printerId() const { return m_printerId; }
    void setPrinterId(qint64 id);
    int count() const { return rowCount(); }

Q_SIGNALS:
    void filterChanged();
    void printerIdChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_filter = QStringLiteral("all");
    qint64 m_printerId = 0;
};
