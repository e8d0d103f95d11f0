#pragma once

#include "model/models.h"
#include "hub/printer_hub.h"

#include <QtQml/qqml.h>

// The core's types as QML knows them; the core itself links no QML.
struct PrinterHubForeign
{
    Q_GADGET
    QML_FOREIGN(PrinterHub)
    QML_NAMED_ELEMENT(PrinterHub)
    QML_UNCREATABLE("the application makes the one hub")
};
