#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

// Parses `args` (without the program's name) with `parser`. On a mistake,
// returns what is wrong: "unknown option: --x", or the name of a value
// option given without its value as "--name" in `missingValue`.
std::optional<QString> parseArguments(QCommandLineParser &parser, const QStringList &args,
                                      QString *missingValue = nullptr);

// The option's value when it was given; its last value when given twice.
std::optional<QString> valueOf(const QCommandLineParser &parser, const QString &name);
