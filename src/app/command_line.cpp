#include "command_line.h"

std::optional<QString> parseArguments(QCommandLineParser &parser, const QStringList &args, QString *missingValue)
{
    // Options only as --name or --name=value; "-o" stays a short option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (parser.parse(QStringList{QStringLiteral("quillet")} + args))
        return std::nullopt;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        for (const QString &arg : args) {
            const QString name = arg.section(u'=', 0, 0);
            if (name == QStringLiteral("--") + unknown.first() || name == QStringLiteral("-") + unknown.first())
                return QStringLiteral("unknown option: %1").arg(arg);
        }
        return QStringLiteral("unknown option: %1").arg(unknown.first());
    }
    // Only the last argument can be a value option without its value.
    if (missingValue && !args.isEmpty() && args.last().startsWith(u'-') && !args.last().contains(u'='))
        *missingValue = args.last();
    return parser.errorText();
}

std::optional<QString> valueOf(const QCommandLineParser &parser, const QString &name)
{
    if (!parser.isSet(name))
        return std::nullopt;
    return parser.value(name);
}
