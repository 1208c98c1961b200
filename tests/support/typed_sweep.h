#pragma once
// Every kind of typed value for a field holding the raw values lower..upper
// shown at `decimals` places: the raw value each text must go out as, or
// none when it must be refused with nothing on the line.
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"

struct TypedValue {
    QString text;
    std::optional<int> raw;
};

inline std::vector<TypedValue> TypedSweep(int decimals, int lower, int upper)
{
    const double scale = std::pow(10.0, decimals);
    const QString places = decimals > 0 ? QStringLiteral(".") + QString(decimals, u'0') : QString();
    const auto shown = [&](int raw) { return rt::Format(raw / scale, QStringLiteral("0") + places); };
    const auto within = [&](int raw) { return raw >= lower && raw <= upper ? std::optional(raw) : std::nullopt; };
    return {
        {QString(), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("FFFF"), std::nullopt},
        {QStringLiteral("12abc"), std::nullopt},
        {QStringLiteral("1,5"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("&H10"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        // One decimal more than the field shows (a fraction where it is whole).
        {QString::number(7.5 / scale, 'f', decimals + 1), std::nullopt},
        {rt::Format(1, QStringLiteral("0.0") + places.mid(1)), within(int(scale))},
        {shown(upper), upper},
        {shown(lower), lower},
        {shown(upper + 1), std::nullopt},
        {shown(lower - 1), std::nullopt},
        // As the instrument's display format writes it.
        {rt::Format(upper / scale, QStringLiteral("#,##0") + places), upper},
        {QStringLiteral(" ") + shown(-12) + QStringLiteral(" "), within(-12)},
    };
}

// The signed value a "Zarn Link" write carried: four digits and a sign byte.
inline std::string ZarnWritten(const std::string& quoted)
{
    return (quoted.substr(5, 2) == "FF" ? "-" : "") + std::to_string(std::stoi(quoted.substr(1, 4)));
}

// Address texts that are no address of any controller group, each of which
// a lenient reading (blanks dropped, a number read from the left, "&H") takes
// for some instrument's: 14, 12H, 03, 2, 10, 14H...
inline QStringList MistypedAddresses()
{
    return {QStringLiteral("13.5"),  QStringLiteral("14.4"),  QStringLiteral("1 4"),  QStringLiteral("+14"),
            QStringLiteral("014."),  QStringLiteral("&HE"),   QStringLiteral("11abc"), QStringLiteral("11,5"),
            QStringLiteral("1 2"),   QStringLiteral("3,2"),   QStringLiteral("14x"),  QStringLiteral("1.5"),
            QStringLiteral("1e1"),   QStringLiteral("0x0E"),  QStringLiteral("0014"),
            QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x94"), // full-width 14
            QString::fromUtf8("\xD9\xA1\xD9\xA4")};        // Arabic-Indic 14
}
