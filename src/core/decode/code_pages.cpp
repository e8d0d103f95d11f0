#include "decode/code_pages.h"

#include <QStringDecoder>

#include <map>
#include <mutex>

namespace CodePages {

namespace {

struct Page
{
    int escT;
    const char *name;      // as printers' manuals call it
    const char *converter; // as ICU calls it
};

// ESC t n of the public ESC/POS command reference; the Japanese and Thai
// tables and the user-defined pages are left out.
constexpr Page pages[] = {
    {0, "PC437", "IBM437"},          {1, "Katakana", nullptr},        {2, "PC850", "IBM850"},          {3, "PC860", "IBM860"},
    {4, "PC863", "IBM863"},          {5, "PC865", "IBM865"},          {11, "PC851", "IBM851"},
    {13, "PC857", "IBM857"},         {14, "PC737", "IBM737"},         {15, "ISO8859-7", "ISO-8859-7"},
    {16, "WPC1252", "windows-1252"}, {17, "PC866", "IBM866"},         {18, "PC852", "IBM852"},
    {19, "PC858", "IBM858"},         {32, "PC720", "ibm-720"},        {33, "WPC775", "IBM775"},
    {34, "PC855", "IBM855"},         {35, "PC861", "IBM861"},         {36, "PC862", "IBM862"},
    {37, "PC864", "IBM864"},         {38, "PC869", "IBM869"},         {39, "ISO8859-2", "ISO-8859-2"},
    {40, "ISO8859-15", "ISO-8859-15"}, {41, "PC1098", "ibm-1098"},    {44, "PC1125", "ibm-1125"},
    {45, "WPC1250", "windows-1250"}, {46, "WPC1251", "windows-1251"}, {47, "WPC1253", "windows-1253"},
    {48, "WPC1254", "windows-1254"}, {49, "WPC1255", "windows-1255"}, {50, "WPC1256", "windows-1256"},
    {51, "WPC1257", "windows-1257"}, {52, "WPC1258", "windows-1258"},
};

const Page *pageNamed(const QString &name)
{
    for (const Page &page : pages) {
        if (name == QLatin1String(page.name))
            return &page;
    }
    return nullptr;
}

// Page 1: ASCII, the half-width katakana and the printer's own box-drawing
// characters, which no converter has.
std::unique_ptr<Table> katakana()
{
    auto out = std::make_unique<Table>();
    for (int byte = 0; byte < 256; ++byte)
        (*out)[size_t(byte)] = byte < 0x80 ? char16_t(byte) : char16_t(0xFFFD);
    for (int byte = 0xA1; byte <= 0xDF; ++byte)
        (*out)[size_t(byte)] = char16_t(0xFF61 + byte - 0xA1);
    const std::pair<int, char16_t> lines[] = {{0x8F, u'┼'}, {0x90, u'┴'}, {0x91, u'┬'}, {0x92, u'┤'},
                                              {0x93, u'├'}, {0x94, u'▔'}, {0x95, u'─'}, {0x96, u'│'},
                                              {0x97, u'▕'}, {0x98, u'├'}, {0x99, u'┤'}, {0x9A, u'├'},
                                              {0x9B, u'┤'}, {0x9C, u'┌'}, {0x9D, u'┐'}, {0x9E, u'└'},
                                              {0x9F, u'┘'}, {0xA0, u' '}};
    for (const auto &[byte, character] : lines)
        (*out)[size_t(byte)] = character;
    return out;
}

// Each byte on its own through the converter; a byte it cannot map is
// shown as the replacement character.
std::unique_ptr<Table> build(const Page &page)
{
    if (!page.converter)
        return katakana();
    QStringDecoder decoder(page.converter);
    if (!decoder.isValid())
        return nullptr;
    auto out = std::make_unique<Table>();
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        const QString text = decoder.decode(QByteArrayView(&c, 1));
        (*out)[size_t(byte)] = text.size() == 1 ? text.front().unicode() : char16_t(0xFFFD);
        decoder.resetState();
    }
    return out;
}

struct Cache
{
    std::mutex lock;
    std::map<QString, std::unique_ptr<Table>> tables; // null for a page the converter lacks
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// The characters of an international set at its twelve places.
constexpr char16_t places[12] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
constexpr char16_t sets[][12] = {
    {u'#', u'$', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'},       // 0 USA
    {u'#', u'$', u'à', u'°', u'ç', u'§', u'^', u'`', u'é', u'ù', u'è', u'¨'},        // 1 France
    {u'#', u'$', u'§', u'Ä', u'Ö', u'Ü', u'^', u'`', u'ä', u'ö', u'ü', u'ß'},        // 2 Germany
    {u'£', u'$', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'},       // 3 UK
    {u'#', u'$', u'@', u'Æ', u'Ø', u'Å', u'^', u'`', u'æ', u'ø', u'å', u'~'},        // 4 Denmark I
    {u'#', u'¤', u'É', u'Ä', u'Ö', u'Å', u'Ü', u'é', u'ä', u'ö', u'å', u'ü'},        // 5 Sweden
    {u'#', u'$', u'@', u'°', u'\\', u'é', u'^', u'ù', u'à', u'ò', u'è', u'ì'},       // 6 Italy
    {u'₧', u'$', u'@', u'¡', u'Ñ', u'¿', u'^', u'`', u'¨', u'ñ', u'}', u'~'},        // 7 Spain I
    {u'#', u'$', u'@', u'[', u'¥', u']', u'^', u'`', u'{', u'|', u'}', u'~'},        // 8 Japan
    {u'#', u'¤', u'É', u'Æ', u'Ø', u'Å', u'Ü', u'é', u'æ', u'ø', u'å', u'ü'},        // 9 Norway
    {u'#', u'$', u'É', u'Æ', u'Ø', u'Å', u'Ü', u'é', u'æ', u'ø', u'å', u'ü'},        // 10 Denmark II
    {u'#', u'$', u'á', u'¡', u'Ñ', u'¿', u'é', u'`', u'í', u'ñ', u'ó', u'ú'},        // 11 Spain II
    {u'#', u'$', u'á', u'¡', u'Ñ', u'¿', u'é', u'ü', u'í', u'ñ', u'ó', u'ú'},        // 12 Latin America
    {u'#', u'$', u'@', u'[', u'₩', u']', u'^', u'`', u'{', u'|', u'}', u'~'},        // 13 Korea
    {u'#', u'$', u'Ž', u'Š', u'Đ', u'Ć', u'Č', u'ž', u'š', u'đ', u'ć', u'č'},        // 14 Slovenia/Croatia
    {u'#', u'¥', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'},       // 15 China
};

} // namespace

QString forEscT(int n)
{
    for (const Page &page : pages) {
        if (page.escT == n)
            return known(QLatin1String(page.name)) ? QString::fromLatin1(page.name) : QString();
    }
    return {};
}

QStringList names()
{
    QStringList out;
    for (const Page &page : pages) {
        if (table(QLatin1String(page.name)))
            out.append(QString::fromLatin1(page.name));
    }
    out.append(utf8);
    return out;
}

bool known(const QString &name)
{
    return name == utf8 || table(name) != nullptr;
}

const Table *table(const QString &name)
{
    const Page *page = pageNamed(name);
    if (!page)
        return nullptr;
    Cache &c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.tables.find(name);
    if (it == c.tables.end())
        it = c.tables.emplace(name, build(*page)).first;
    return it->second.get();
}

bool applyInternational(Table &table, int n)
{
    if (n < 0 || n >= int(std::size(sets)))
        return false;
    for (size_t i = 0; i < std::size(places); ++i)
        table[places[i]] = sets[n][i];
    return true;
}

} // namespace CodePages
