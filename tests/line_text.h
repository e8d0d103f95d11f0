#pragma once

#include "model/models.h"

#include <QStringList>

// A decoded line as one comparable string, "text|align|flags|WxH", where flags
// are B (bold), U (underline) and I (inverted), or "-" for none. Tables of
// expected lines read much better this way than as constructor calls.
inline QString lineText(const DecodedLine &line)
{
    QString flags;
    if (line.bold())
        flags += u'B';
    if (line.underline())
        flags += u'U';
    if (line.inverted())
        flags += u'I';
    if (flags.isEmpty())
        flags = QStringLiteral("-");
    return QStringLiteral("%1|%2|%3|%4x%5")
        .arg(line.text(), line.align(), flags)
        .arg(line.widthScale())
        .arg(line.heightScale());
}

inline QStringList linesText(const DecodedTicket &ticket)
{
    QStringList out;
    for (const DecodedLine &line : ticket.lines())
        out.append(lineText(line));
    return out;
}

// What stands on the paper as text: the lines that are not blank, with
// their runs of spaces made one.
inline QStringList printed(const DecodedTicket &ticket)
{
    QStringList out;
    for (const DecodedLine &line : ticket.lines()) {
        if (!line.text().trimmed().isEmpty())
            out.append(line.text().simplified());
    }
    return out;
}
