#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Drives the save dialog and its replace question as a user does: through
// the widgets they show, found by the names the dialog gives them.
namespace SaveDialogDriver {

template<typename Widget>
inline Widget *shown(const char *name)
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->objectName() == QLatin1String(name))
            return qobject_cast<Widget *>(window);
    }
    return nullptr;
}

inline QFileDialog *dialog() { return shown<QFileDialog>("saveFileDialog"); }
inline QMessageBox *question() { return shown<QMessageBox>("replaceQuestion"); }

inline QLineEdit *nameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

inline QPushButton *button(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

// Replaces the name field's text by typing, key by key.
inline void type(QFileDialog *dialog, const QString &text)
{
    QLineEdit *field = nameField(dialog);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Types a folder's path and Enter, which opens that folder.
inline void goTo(QFileDialog *dialog, const QString &folder)
{
    type(dialog, folder);
    QTest::keyClick(nameField(dialog), Qt::Key_Return);
}

inline void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace SaveDialogDriver
