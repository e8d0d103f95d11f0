#pragma once

#include "model/models.h"
#include "hub/printer_hub.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// A printer the command line asks for at start-up.
struct StartupPrinter
{
    PrinterType type = PrinterType::lan;
    qint64 paperMm = 80;
    QString label; // empty: the hub's own "LAN Printer N" / "USB Printer N"
};

// How Quillet starts, from its command line. Without options it is exactly
// the window with its two default printers.
struct StartOptions
{
    bool headless = false;
    std::optional<quint16> apiPort; // the control API, when asked for (always in headless mode)
    bool defaults = true;           // the two default LAN printers
    std::optional<AddressMode> addressMode;
    // The LAN printers made at start-up (the defaults and every --printer).
    PrinterProfile profile = PrinterProfile::basic;
    Emulation emulation = Emulation::escpos;
    QString codePage; // and the code page they start with; empty: PC437
    QList<StartupPrinter> printers;
    PortPlan ports;
    int outputBufferMiB = 256; // headless: JSON lines that may wait for a slow reader
    bool raw = false;          // headless: each line with the print's bytes in base64
};

// The options, or the text of what is wrong with them.
std::variant<StartOptions, QString> parseStartOptions(const QStringList &args);

extern const char startUsage[];
