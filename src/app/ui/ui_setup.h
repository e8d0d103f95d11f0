#pragma once

#include <QUrl>

class PrinterHub;
class QQmlApplicationEngine;

// The root view's file in the QML module.
inline const QUrl mainQml{QStringLiteral("qrc:/Quillet/QuilletApp.qml")};

// Loads the root view with the hub; the hub must outlive the engine's window.
bool loadWindow(QQmlApplicationEngine &engine, PrinterHub &hub);
