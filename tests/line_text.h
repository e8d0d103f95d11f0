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

// The first line whose text holds `text`, or null.
inline const DecodedLine *lineWith(const DecodedTicket &ticket, const QString &text)
{
    for (const DecodedLine &line : ticket.lines()) {
        if (line.text().contains(text))
            return &line;
    }
    return nullptr;
}

// The style of the characters of `text` within the line that holds it.
inline TextSpan styleOf(const DecodedLine &line, const QString &text)
{
    for (const TextSpan &span : line.spans()) {
        if (span.text.contains(text))
            return span;
    }
    return line.style();
}

// The same in the first line of the ticket that holds it; a default
// style when none does.
inline TextSpan styleOf(const DecodedTicket &ticket, const QString &text)
{
    const DecodedLine *line = lineWith(ticket, text);
    return line ? styleOf(*line, text) : TextSpan{};
}
