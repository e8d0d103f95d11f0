#include "save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

namespace {

// Where the last file was saved, while the program runs.
QString &lastFolder()
{
    static QString folder = [] {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QDir(documents).exists() ? documents : QDir::homePath();
    }();
    return folder;
}

// The window the dialog belongs to: that of the item it is declared in.
QWindow *windowOf(QObject *object)
{
    for (; object; object = object->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            return item->window();
    }
    return nullptr;
}

} // namespace

SaveDialog::SaveDialog(QObject *parent) : QObject(parent) {}

SaveDialog::~SaveDialog()
{
    delete m_dialog;
    delete m_question;
}

void SaveDialog::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void SaveDialog::setSuggestedName(const QString &name)
{
    if (name == m_suggestedName)
        return;
    m_suggestedName = name;
    Q_EMIT suggestedNameChanged();
}

void SaveDialog::setKind(const QString &kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
}

void SaveDialog::setSuffix(const QString &suffix)
{
    if (suffix == m_suffix)
        return;
    m_suffix = suffix;
    Q_EMIT suffixChanged();
}

void SaveDialog::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

QString SaveDialog::withSuffix(const QString &path, const QString &suffix)
{
    if (suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + u'.' + suffix;
}

void SaveDialog::open()
{
    if (m_visible)
        return;
    openAt(QDir(lastFolder()).filePath(m_suggestedName));
}

void SaveDialog::openAt(const QString &path)
{
    auto *dialog = new QFileDialog(nullptr, m_title);
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The question is asked below, in the window's language, whichever
    // dialog the desktop gives.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Qovluq:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Fayl adı:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Fayl növü:"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Saxla"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Ləğv"));
    if (!m_suffix.isEmpty()) {
        dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(m_kind, m_suffix));
        dialog->setDefaultSuffix(m_suffix);
    }
    const QFileInfo start(path);
    dialog->setDirectory(start.absolutePath());
    dialog->selectFile(start.fileName());
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        m_dialog.clear();
        dialog->deleteLater();
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            setVisible(false);
            Q_EMIT rejected();
            return;
        }
        chosen(withSuffix(files.first(), m_suffix));
    });
    dialog->winId();
    if (QWindow *window = windowOf(parent()); window && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(window);
    dialog->show();
    setVisible(true);
}

void SaveDialog::chosen(const QString &path)
{
    const QFileInfo file(path);
    lastFolder() = file.absolutePath();
    if (!file.exists()) {
        setVisible(false);
        Q_EMIT accepted(QUrl::fromLocalFile(path));
        return;
    }
    auto *question = new QMessageBox(QMessageBox::Question, m_title,
                                     QStringLiteral("«%1» artıq var. Əvəz edilsin?").arg(file.fileName()));
    m_question = question;
    question->setObjectName(QStringLiteral("replaceQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::ApplicationModal);
    QPushButton *replace = question->addButton(QStringLiteral("Əvəz et"), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("replaceConfirm"));
    QPushButton *back = question->addButton(QStringLiteral("Ləğv"), QMessageBox::RejectRole);
    back->setObjectName(QStringLiteral("replaceCancel"));
    question->setDefaultButton(back);
    connect(question, &QMessageBox::finished, this, [this, question, replace, path] {
        if (question->clickedButton() == replace) {
            setVisible(false);
            Q_EMIT accepted(QUrl::fromLocalFile(path));
        } else {
            // Back to the dialog, as the desktop's own question does.
            openAt(path);
        }
    });
    question->show();
}
