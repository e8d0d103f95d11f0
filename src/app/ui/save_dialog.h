#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QFileDialog;
class QMessageBox;

// Asks where to save a file: the desktop's own save dialog where it has one,
// Qt's otherwise, both in save mode with a suggested name. The name gets the
// suffix when the user leaves it out, and an existing file is replaced only
// after the user said so. Qt Quick's own file dialog of Qt 6.4 cannot be
// used for this: its non-native form only opens existing files.
class SaveDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    // The file name the dialog starts with, such as "kassa-printeri-42.png".
    Q_PROPERTY(QString suggestedName READ suggestedName WRITE setSuggestedName NOTIFY suggestedNameChanged)
    // The kind of file, shown as the dialog's filter: "PNG şəkli".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    // Without a dot: "png".
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix NOTIFY suffixChanged)
    // Whether the dialog or its question is open.
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit SaveDialog(QObject *parent = nullptr);
    ~SaveDialog() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString suggestedName() const { return m_suggestedName; }
    void setSuggestedName(const QString &name);
    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);
    bool isVisible() const { return m_visible; }

    Q_INVOKABLE void open();

    // The path a chosen name stands for: `suffix` added when it has none.
    static QString withSuffix(const QString &path, const QString &suffix);

Q_SIGNALS:
    void titleChanged();
    void suggestedNameChanged();
    void kindChanged();
    void suffixChanged();
    void visibleChanged();
    // The user chose `file` and, when it existed, agreed to replace it.
    void accepted(const QUrl &file);
    void rejected();

private:
    void openAt(const QString &path);
    void chosen(const QString &path);
    void setVisible(bool visible);

    QString m_title;
    QString m_suggestedName;
    QString m_kind;
    QString m_suffix;
    bool m_visible = false;
    QPointer<QFileDialog> m_dialog;
    QPointer<QMessageBox> m_question;
};
