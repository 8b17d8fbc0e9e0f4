// The REST query grammar on arbitrary query strings: parsing either succeeds or
// throws RestError; nothing else may happen (no crash, no undefined behaviour,
// no unbounded recursion).
#include "devserver/rest/rest_error.h"
#include "devserver/rest/rest_query.h"

#include <QByteArray>
#include <QString>

using namespace vantorel::devserver;

namespace {

QString decode(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    rest::QueryItems items;
    for (const QByteArray& pair : raw.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        items.append(eq < 0 ? std::pair{decode(pair), QString()} : std::pair{decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
    try {
        rest::parseQuery(items);
    } catch (const RestError&) {
    }
    // Each part of the grammar on the whole text, too: deeper than a key and value reach.
    const QString text = QString::fromUtf8(raw);
    const auto attempt = [](auto&& parse) {
        try {
            parse();
        } catch (const RestError&) {
        }
    };
    attempt([&] { rest::parseSelect(text); });
    attempt([&] { rest::parseLogicTree(text); });
    attempt([&] { rest::parseOrder(text); });
    attempt([&] { rest::parseColumnList(text); });
    attempt([&] { rest::parseFilterValue(rest::Field{QStringLiteral("c"), {}}, text); });
    return 0;
}
