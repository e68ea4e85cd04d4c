#include "store/PgServerName.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <libpq-fe.h>

namespace {

// The values by keyword, freeing options; empty for none.
QHash<QString, QString> takenValues(PQconninfoOption* options)
{
    QHash<QString, QString> values;
    if (!options)
        return values;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (option->val)
            values.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    }
    PQconninfoFree(options);
    return values;
}

// The parsed values of a connection string by keyword; empty when it does not parse.
QHash<QString, QString> parsedOptions(const QByteArray& connection)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.constData(), &error);
    // The message quotes the string; it is never shown.
    PQfreemem(error);
    return takenValues(options);
}

QString afterLastAt(const QString& value)
{
    // Without an '@' lastIndexOf gives -1, so mid(0) keeps the whole value; "cd@db1" gives "db1".
    return value.mid(value.lastIndexOf(QLatin1Char('@')) + 1);
}

QString safeHosts(const QString& hosts)
{
    QStringList safe;
    for (const QString& host : hosts.split(QLatin1Char(',')))
        safe.append(afterLastAt(host));
    return safe.join(QLatin1Char(','));
}

bool isPortList(const QString& port)
{
    // Entries may be empty, as in "5432,,5433", since a host list may leave a port to its default.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*(,[0-9]*)*$"));
    return digits.match(port).hasMatch();
}

}  // namespace

namespace PgServerName {

bool parses(const QByteArray& connection)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.constData(), &error);
    PQfreemem(error);
    // Takes null as well; afterwards only the pointer is compared, nothing is read through it.
    PQconninfoFree(options);
    return options != nullptr;
}

QString fromParts(const QString& user, const QString& host, const QString& port, const QString& database)
{
    QString name = user.isEmpty() ? QString() : user + QLatin1Char('@');
    const QString shownHost = safeHosts(host);
    name += shownHost.isEmpty() ? QStringLiteral("localhost") : shownHost;
    if (!port.isEmpty() && isPortList(port))
        name += QLatin1Char(':') + port;
    return name + QLatin1Char('/') + afterLastAt(database);
}

namespace {

QString nameOf(const QHash<QString, QString>& options)
{
    if (options.isEmpty())
        return {};
    const QString host = options.value(QStringLiteral("host"), options.value(QStringLiteral("hostaddr")));
    return PgServerName::fromParts(options.value(QStringLiteral("user")), host, options.value(QStringLiteral("port")),
                                   options.value(QStringLiteral("dbname")));
}

}  // namespace

QString of(const QByteArray& connection)
{
    return nameOf(parsedOptions(connection));
}

QString ofConnection(pg_conn* conn)
{
    return nameOf(takenValues(conn ? PQconninfo(conn) : nullptr));
}

QString scrubbed(const QString& message, const QByteArray& connection)
{
    QString text = message;
    const QHash<QString, QString> options = parsedOptions(connection);
    // Longest first, so a value inside another is not replaced half.
    QList<std::pair<QString, QString>> replacements;
    for (const char* key : {"host", "hostaddr", "dbname"}) {
        // Lists are split, so a message that names just one of the hosts still matches.
        for (const QString& value : options.value(QLatin1String(key)).split(QLatin1Char(','))) {
            if (value.contains(QLatin1Char('@')))
                replacements.append({value, afterLastAt(value)});
        }
    }
    const QString port = options.value(QStringLiteral("port"));
    if (!port.isEmpty() && !isPortList(port))
        replacements.append({port, QStringLiteral("?")});
    const QString password = options.value(QStringLiteral("password"));
    // A one-character password is left out, as replacing it would star that character all through
    // the message.
    if (password.size() >= 2)
        replacements.append({password, QStringLiteral("***")});
    std::sort(replacements.begin(), replacements.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [value, shown] : replacements)
        text.replace(value, shown);
    // A server message might quote a statement a user wrote a password into.
    static const QRegularExpression written(QStringLiteral("(password\\s*=\\s*)('[^']*'|\\S+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The first group keeps the keyword and the equals sign: password = 'a b' becomes password =
    // ***.
    text.replace(written, QStringLiteral("\\1***"));
    return text;
}

QString notParsedText()
{
    return QStringLiteral(
        "连接字符串无法解析：请检查引号、空格和等号；URI 中密码里的 @、: 和 / 须写成 %40、%3A 和 %2F。");
}

}  // namespace PgServerName
