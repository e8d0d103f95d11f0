#pragma once

#include "model/models.h"

#include <QString>
#include <QStringList>

// What the hub writes in its journal entries, as the hub's tests expect it.
inline const QString dropNote = QStringLiteral("Bağlantı qəbul edildi, qəsdən qırıldı (xəta testi)");
inline const QString slowNote = QStringLiteral("Yavaş printer rejimi (4 san gecikmə)");
inline const QString socketNote = QStringLiteral("Soket xətası (bağlantı qırıldı)");
inline const QString testPrintNote = QStringLiteral("Sınaq: printerə çatmaq olmadı (offline?)");

// The texts of an entry's lines.
inline QStringList lineTexts(const PrintJob &job)
{
    QStringList out;
    for (const DecodedLine &line : job.ticket()->lines())
        out.append(line.text());
    return out;
}
