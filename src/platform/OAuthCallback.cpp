/*
 * Makes the random state of a connect attempt, reads the values of a callback URL and compares
 * states. queryItems() splits the query into decoded bytes and queryParameters() builds its text
 * map from them; WithdrawnStates looks up given-up states with constantTimeEquals().
 */
#include "platform/OAuthCallback.h"

#include <QRandomGenerator>
#include <QUrl>

#include <array>

namespace velled {

QString makeOAuthState()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

QList<QueryItem> queryItems(const QUrl& url)
{
    QList<QueryItem> items;
    if (!url.isValid() || !url.hasQuery())
        return items;
    const auto decode = [](QByteArray part) {
        // Form-encoded: a "+" is a space, a plus comes as "%2B".
        part.replace('+', ' ');
        // Percent decoding comes last: done first, the plus made from "%2B" would turn into a
        // space as well.
        return QByteArray::fromPercentEncoding(part);
    };
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray& piece : query.split('&')) {
        if (piece.isEmpty())
            continue;
        // Only the first "=" splits: "a=b=c" gives "a" and "b=c", while "a=" has an empty value,
        // not a missing one.
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            items.append({decode(piece), std::nullopt});
        else
            items.append({decode(piece.left(equals)), decode(piece.mid(equals + 1))});
    }
    return items;
}

QMap<QString, QString> queryParameters(const QUrl& url)
{
    QMap<QString, QString> result;
    for (const QueryItem& item : queryItems(url))
        if (item.value)
            result.insert(QString::fromUtf8(item.name), QString::fromUtf8(*item.value));
    return result;
}

bool constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    if (left.size() != right.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

void WithdrawnStates::add(const QString& state)
{
    m_states.append(state);
    // Keeps the newest eight; a ninth drops the oldest.
    while (m_states.size() > 8)
        m_states.removeFirst();
}

bool WithdrawnStates::contains(const QString& state) const
{
    for (const QString& withdrawn : m_states)
        if (constantTimeEquals(withdrawn, state))
            return true;
    return false;
}

} // namespace velled
