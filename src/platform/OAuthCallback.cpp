#include "platform/OAuthCallback.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <array>

namespace velled {

QString makeOAuthState()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

QMap<QString, QString> queryParameters(const QUrl& url)
{
    QMap<QString, QString> result;
    if (!url.isValid() || !url.hasQuery())
        return result;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& piece : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        const auto decode = [](QStringView part) {
            // The query is form-encoded: "+" is a space and a plus comes as "%2B".
            QByteArray bytes = part.toUtf8();
            bytes.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
        };
        result.insert(decode(QStringView(piece).left(equals)), decode(QStringView(piece).mid(equals + 1)));
    }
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
