#include "library/XMLEasyHandlerUnitMappings.h"

#include "library/GeneralCommon.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QLocale>

#include <cmath>

using platform::Variant;

namespace library
{

namespace
{

platform::TFormatSettings makeXmlSettings()
{
    platform::TFormatSettings s = platform::InvariantFormatSettings();
    s.CurrencyDecimals = 4;
    s.DecimalSeparator = QLatin1Char('.');
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    s.LongTimeFormat = QStringLiteral("h:nn:ss");
    return s;
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

bool isIntegerKind(std::uint16_t t)
{
    switch (t) {
    case platform::varSmallint:
    case platform::varInteger:
    case platform::varShortInt:
    case platform::varByte:
    case platform::varWord:
    case platform::varLongWord:
    case platform::varInt64:
        return true;
    default:
        return false;
    }
}

std::string utf8(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// An exact decimal amount ("-12.5", "3.0001") as ten-thousandths; false for
// anything else (exponents and more than four decimals go the double way).
bool parseExactCurrency(const QString& text, std::int64_t& scaled)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    unsigned __int128 units = 0;
    int digits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        units = units * 10 + (t[i++].unicode() - u'0');
        if (++digits > 18) return false;
    }
    int decimals = 0;
    std::int64_t fraction = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            if (++decimals > 4) return false;
            fraction = fraction * 10 + (t[i++].unicode() - u'0');
        }
    }
    if (i != t.size() || (digits == 0 && decimals == 0)) return false;
    while (decimals++ < 4)
        fraction *= 10;
    const unsigned __int128 value = units * 10000 + static_cast<unsigned __int128>(fraction);
    if (value > static_cast<unsigned __int128>(INT64_MAX)) return false;
    scaled = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

} // namespace

const platform::TFormatSettings& XMLFormatSettings()
{
    static const platform::TFormatSettings settings = makeXmlSettings();
    return settings;
}

QString XmlEscapeNull(const QString& text)
{
    if (!text.startsWith(XmlNullText)) return text;
    QString escaped = text;
    escaped.insert(XmlNullText.size(), QLatin1Char('+'));
    return escaped;
}

bool XmlUnescapeNull(const QString& text, QString& value)
{
    if (!text.startsWith(XmlNullText)) {
        value = text;
        return true;
    }
    if (text.size() == XmlNullText.size()) return false;
    value = text;
    value.remove(XmlNullText.size(), 1);
    return true;
}

QString XmlFloatText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString XmlCurrencyText(std::int64_t scaled)
{
    const bool negative = scaled < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
    QString text = QString::number(magnitude / 10000) + QLatin1Char('.') +
                   QString::number(magnitude % 10000).rightJustified(4, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString XmlDateTimeText(double value)
{
    const double whole = std::trunc(value);
    const auto dateText = [&] {
        int y = 0, m = 0, d = 0;
        platform::DecodeDate(value, y, m, d);
        return twoDigits(m) + QLatin1Char('/') + twoDigits(d) + QLatin1Char('/') +
               QString::number(y).rightJustified(4, QLatin1Char('0'));
    };
    const auto timeText = [&] {
        int h = 0, n = 0, s = 0, ms = 0;
        platform::DecodeTime(value, h, n, s, ms);
        return QString::number(h) + QLatin1Char(':') + twoDigits(n) + QLatin1Char(':') + twoDigits(s);
    };
    if (value == whole) return dateText();
    if (whole != 0) return dateText() + QLatin1Char(' ') + timeText();
    return timeText();
}

bool XmlValueText(const TTalvexVariant& value, bool dateTimeAsText, QString& text)
{
    const Variant& v = value.Value();
    const std::uint16_t type = v.VarType();
    if (v.IsClear()) {
        text = XmlNullText;
        return true;
    }
    if (isIntegerKind(type)) {
        // The full value: 64-bit values are not cut to 32 bits.
        text = QString::number(v.ToInt64());
        return true;
    }
    switch (type) {
    case platform::varSingle:
    case platform::varDouble:
        text = XmlFloatText(v.ToDouble());
        return true;
    case platform::varCurrency:
        text = XmlCurrencyText(v.ToCurrencyScaled());
        return true;
    case platform::varDate:
        text = dateTimeAsText ? XmlDateTimeText(v.ToDate()) : XmlFloatText(v.ToDate());
        return true;
    case platform::varBoolean:
        text = v.ToBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case platform::varString:
    case platform::varOleStr:
        text = XmlEscapeNull(v.StringRef());
        return true;
    default:
        return false;
    }
}

void ReadRecordValues(TLightXMLDocument& document)
{
    TTalvexVariants& values = document.RecordValues();
    values.Clear();
    const pugi::xml_node node = document.CurrentNode();
    if (!node) return;
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        const QString name = QString::fromUtf8(attribute.name());
        QString value;
        if (XmlUnescapeNull(QString::fromUtf8(attribute.value()), value))
            values.SetAsString(name, value);
        else
            values.SetAsVariant(name, Variant::Null());
    }
}

void WriteRecordValues(TLightXMLDocument& document, const QString& name)
{
    document.AddChild(name);
    const TTalvexVariants& values = document.RecordValues();
    for (int i = 0; i < values.Count(); ++i) {
        const TTalvexVariant& value = *values.GetItem(i);
        if (value.Value().IsByteArray()) {
            // An empty blob has nothing to write and reads back as null.
            if (value.BlobSize() > 0) document.AddCDataElement(value.Name(), BinToHex(value.GetAsBlob()));
            continue;
        }
        QString text;
        if (XmlValueText(value, true, text)) document.SetAttribute(value.Name(), text);
    }
    document.GoParent();
}

bool IsSimpleTextElement(const pugi::xml_node& child)
{
    if (child.type() != pugi::node_element || child.first_attribute()) return false;
    const pugi::xml_node inner = child.first_child();
    return !inner || (!inner.next_sibling() && !inner.first_child() && !inner.first_attribute());
}

bool IsAttributedTextElement(const pugi::xml_node& child)
{
    if (child.type() != pugi::node_element || !child.first_attribute()) return false;
    const pugi::xml_node inner = child.first_child();
    return !inner || (!inner.next_sibling() && !inner.first_child() && !inner.first_attribute());
}

void ReadElementValues(TLightXMLDocument& document, bool includeAttributed)
{
    TTalvexVariants& values = document.ElementValues();
    values.Clear();
    document.Blocks().Clear();
    const pugi::xml_node node = document.CurrentNode();
    if (!node) return;
    const bool eof = document.Eof();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsSimpleTextElement(child) && !(includeAttributed && IsAttributedTextElement(child))) continue;
        const QString name = QString::fromUtf8(child.name());
        int kind = platform::varString;
        for (const pugi::xml_attribute& attribute : child.attributes()) {
            if (QString::fromUtf8(attribute.name()).toUpper() != QLatin1String("VALUETYPE")) continue;
            bool ok = false;
            const int number = QString::fromUtf8(attribute.value()).trimmed().toInt(&ok);
            if (ok && (number < 0 || number > 65535))
                throw platform::EConvertError(
                    QStringLiteral("ValueType %1 is out of range").arg(QString::fromUtf8(attribute.value())));
            kind = ok ? number : platform::varString;
            break;
        }
        const pugi::xml_node inner = child.first_child();
        const QString text = inner ? QString::fromUtf8(inner.value()) : QString();
        QString unescaped;
        if (!XmlUnescapeNull(text, unescaped)) {
            values.SetAsVariant(name, Variant::Null());
            continue;
        }
        if (text.startsWith(XmlNullText)) {
            values.SetAsString(name, unescaped);
            continue;
        }
        switch (kind) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varShortInt:
        case platform::varByte:
        case platform::varWord:
        case platform::varLongWord: {
            qint64 n = 0;
            if (!platform::TryStrToInt64(text.trimmed(), n)) n = 0;
            // A number beyond 32 bits keeps its full value.
            if (n >= INT32_MIN && n <= INT32_MAX)
                values.SetAsInteger(name, static_cast<int>(n));
            else
                values.SetAsInt64(name, n);
            break;
        }
        case platform::varDouble: {
            double d = 0;
            if (!platform::TryStrToFloat(text.trimmed(), d, XMLFormatSettings())) d = 0;
            values.SetAsFloat(name, d);
            break;
        }
        case platform::varCurrency: {
            std::int64_t scaled = 0;
            if (!parseExactCurrency(text, scaled)) {
                double d = 0;
                if (!platform::TryStrToFloat(text.trimmed(), d, XMLFormatSettings())) d = 0;
                const double r = std::nearbyint(d * 10000.0);
                scaled = std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<std::int64_t>(r) : 0;
            }
            values.SetAsCurrency(name, scaled);
            break;
        }
        case platform::varDate: {
            const QString t = text.trimmed();
            if (document.DateTimeAsText()) {
                double d = 0;
                if (!t.isEmpty() && !platform::TryStrToDateTime(t, d, XMLFormatSettings()))
                    throw platform::EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(t));
                values.SetAsDateTime(name, d);
            } else {
                double d = 0;
                if (!platform::TryStrToFloat(t, d, XMLFormatSettings())) d = 0;
                values.SetAsFloat(name, d);
            }
            break;
        }
        case platform::varBoolean:
            values.SetAsBoolean(name, text == QLatin1String("1"));
            break;
        default:
            values.SetAsString(name, text);
            break;
        }
    }
    document.SetCurrentNode(node);
    document.SetEof(eof);
}

void WriteElementValues(TLightXMLDocument& document, const QString& name, bool goUpAfter, bool withValueType,
                        bool intoCurrentNode)
{
    if (!intoCurrentNode) document.AddChild(name);
    const TTalvexVariants& values = document.ElementValues();
    for (int i = 0; i < values.Count(); ++i) {
        const TTalvexVariant& value = *values.GetItem(i);
        QString text;
        if (!XmlValueText(value, document.DateTimeAsText(), text)) continue;
        document.AddTextElement(value.Name(), text);
        if (withValueType)
            document.LastElement()
                .append_attribute("ValueType")
                .set_value(utf8(QString::number(value.GetVarType())).c_str());
    }
    if (goUpAfter) document.GoParent();
}

QString XmlFieldTypeName(std::uint8_t fieldType)
{
    static const char* const names[] = {"",         "integer",  "string", "boolean", "float",
                                        "currency", "datetime", "blob",   "memo",    "largeint"};
    return fieldType < std::size(names) ? QString::fromLatin1(names[fieldType]) : QString();
}

std::uint8_t XmlFieldTypeFromName(const QString& name)
{
    for (std::uint8_t code = 1; code <= 9; ++code)
        if (XmlFieldTypeName(code) == name) return code;
    return 0;
}

} // namespace library
