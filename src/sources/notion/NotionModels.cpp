/*
 * Turns the JSON bodies of Notion answers into plain records and takes readings such as a title, a
 * status column or a to-do list from them. Each public decoder parses the body to a JSON object
 * and hands it to a reader function for its record; a mismatch is thrown inside and comes out as
 * the error text of the result. Page lists first go through a second reader that works on the raw
 * bytes, and fall back to the document path whenever that reader gives up. The two page paths must
 * read the same keys by the same rules, so a field added to one has to be added to the other. The
 * readings on the records assume a decoded record and treat absent optional fields as no answer.
 */
#include "sources/notion/NotionModels.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace velled {

// An absent list, an empty list and runs without text all give an empty string, so callers test
// isEmpty() to learn whether there was a text. Runs "Ship", nothing, " it" give "Ship it".
QString joinRichText(const std::optional<QList<NotionRichText>>& runs)
{
    QString text;
    if (!runs)
        return text;
    for (const NotionRichText& run : *runs) {
        if (run.plainText)
            text += *run.plainText;
    }
    return text;
}

// Goes through the columns in key order and passes over a title column whose text is empty. The
// text is not trimmed, so a title of spaces counts as one.
std::optional<QString> NotionPage::titleText() const
{
    if (!properties)
        return std::nullopt;
    for (const NotionPropertyValue& property : *properties) {
        // An absent type compares unequal to any string, so a property without a type is skipped
        // here too.
        if (property.type != QStringLiteral("title"))
            continue;
        const QString joined = joinRichText(property.title);
        if (!joined.isEmpty())
            return joined;
    }
    return std::nullopt;
}

QString NotionDatabaseSummary::displayTitle() const
{
    const QString joined = joinRichText(title);
    return joined.isEmpty() ? QStringLiteral("Untitled database") : joined;
}

namespace {

// Keeps the options in the order of the schema. Absent options give an empty list, so a column
// without them can still be returned as the status column.
QStringList optionNames(const std::optional<QList<NotionSchemaOption>>& options)
{
    QStringList names;
    if (!options)
        return names;
    for (const NotionSchemaOption& option : *options) {
        if (option.name)
            names.append(*option.name);
    }
    return names;
}

} // namespace

// Two passes, so that a status column wins over a select column that sorts before it: with "Phase"
// as select and "Status" as status, the answer is "Status". One combined pass would return
// "Phase".
std::optional<NotionStatusColumn> NotionDatabaseDetail::statusProperty() const
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"status")
            return NotionStatusColumn{it.key(), NotionTodoSources::StatusKind::status, optionNames(it->statusOptions)};
    }
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"select")
            return NotionStatusColumn{it.key(), NotionTodoSources::StatusKind::select, optionNames(it->selectOptions)};
    }
    return std::nullopt;
}

// Returns the column's key in the map, which is its name, not the id stored in the property.
std::optional<QString> NotionDatabaseDetail::titlePropertyName() const
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"title")
            return it.key();
    }
    return std::nullopt;
}

// Collects the people columns in key order, then tries the preferred names one after the other
// against them.
std::optional<QString> NotionDatabaseDetail::ownerPropertyName() const
{
    QStringList people;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"people")
            people.append(it.key());
    }
    if (people.isEmpty())
        return std::nullopt;
    static const std::array<QString, 6> preferred = {
        QStringLiteral("owner"),  QStringLiteral("assignee"),    QStringLiteral("person"),
        QStringLiteral("people"), QStringLiteral("responsible"), QStringLiteral("assigned to"),
    };
    // The preference is the outer loop, so its order decides and not the order of the columns:
    // "Assignee" sorts before "Owner", yet "Owner" is returned when both exist.
    for (const QString& wanted : preferred) {
        for (const QString& name : people) {
            // The whole name must match once lowercased: "OWNER" matches "owner", but "Project
            // owner" does not and can win only as the first people column.
            if (name.toLower() == wanted)
                return name;
        }
    }
    // QMap keys are already in plain ascending order.
    return people.first();
}

// Needs both the type and the matching body. A heading whose body holds no text gives an empty
// string, while a heading type without a body gives nothing.
std::optional<QString> NotionBlock::headingText() const
{
    if (type == u"heading_1" && heading1)
        return joinRichText(heading1);
    if (type == u"heading_2" && heading2)
        return joinRichText(heading2);
    return std::nullopt;
}

// A to-do without text after trimming yields nothing, which keeps the promise that the text of a
// preloaded to-do is not empty. An absent tick mark counts as open.
std::optional<NotionPreloadedTodo> NotionPreloadedTodo::fromBlock(const NotionBlock& block)
{
    if (block.type != u"to_do")
        return std::nullopt;
    const QString text = joinRichText(block.todoText).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return NotionPreloadedTodo{block.id, text, block.checked.value_or(false)};
}

// Keeps the order of the blocks and drops those that fromBlock() turns away. Children are not
// looked up; only the blocks handed in are seen.
QList<NotionPreloadedTodo> preloadedTodos(const QList<NotionBlock>& blocks)
{
    QList<NotionPreloadedTodo> todos;
    for (const NotionBlock& block : blocks) {
        if (auto todo = NotionPreloadedTodo::fromBlock(block))
            todos.append(std::move(*todo));
    }
    return todos;
}

// ---- decoding ----

namespace notionjson {

namespace {

// Carries the error text from any depth of the readers up to list() or single(), which catch it. A
// reader called outside those two would let it escape to the caller.
struct Failure {
    QString reason;
};

// Marked as not returning, so callers can use a value right after their check without a second
// branch.
[[noreturn]] void fail(const QString& reason) { throw Failure{reason}; }

// A present, non-null value of `key`; nothing when missing or null.
std::optional<QJsonValue> field(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // Folding null into absent here gives every optional reader the same rule, and makes a
    // required string that is null fail as missing.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

// The key serves only the error text. Array elements and map values are reported under the key of
// their container: a results array holding a number fails with "results" is not an object.
QJsonObject asObject(const QJsonValue& value, QLatin1StringView key)
{
    if (!value.isObject())
        fail(QStringLiteral("\"%1\" is not an object").arg(key));
    return value.toObject();
}

// Absent and null give nothing, but a value of another type fails the whole body: a url of 5 is an
// error, not an empty url.
std::optional<QString> optString(const QJsonObject& object, QLatin1StringView key)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
    return value->toString();
}

// An empty string passes, since only absence and null count as missing.
QString reqString(const QJsonObject& object, QLatin1StringView key)
{
    auto value = optString(object, key);
    if (!value)
        fail(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

std::optional<bool> optBool(const QJsonObject& object, QLatin1StringView key)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        fail(QStringLiteral("\"%1\" is not a Boolean").arg(key));
    return value->toBool();
}

std::optional<QJsonObject> optObject(const QJsonObject& object, QLatin1StringView key)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    return asObject(*value, key);
}

// Applies read to each element in order. Elements must be objects, so one null or plain value
// among them fails the whole array instead of being skipped.
template <typename T, typename Read>
std::optional<QList<T>> optArray(const QJsonObject& object, QLatin1StringView key, Read read)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        fail(QStringLiteral("\"%1\" is not an array").arg(key));
    const QJsonArray array = value->toArray();
    QList<T> items;
    items.reserve(array.size());
    for (const QJsonValue& element : array)
        items.append(read(asObject(element, key)));
    return items;
}

NotionRichText richText(const QJsonObject& object)
{
    return NotionRichText{optString(object, QLatin1StringView("plain_text"))};
}

std::optional<QList<NotionRichText>> richTexts(const QJsonObject& object, QLatin1StringView key)
{
    return optArray<NotionRichText>(object, key, richText);
}

// The flags tell a null status or select from one that is present but has no name: null leaves the
// flag false, while an empty object sets it and leaves the name absent.
NotionPropertyValue propertyValue(const QJsonObject& object)
{
    NotionPropertyValue value;
    value.type = optString(object, QLatin1StringView("type"));
    value.title = richTexts(object, QLatin1StringView("title"));
    if (const auto status = optObject(object, QLatin1StringView("status"))) {
        value.hasStatus = true;
        value.statusName = optString(*status, QLatin1StringView("name"));
    }
    if (const auto select = optObject(object, QLatin1StringView("select"))) {
        value.hasSelect = true;
        value.selectName = optString(*select, QLatin1StringView("name"));
    }
    return value;
}

// Reads an object whose keys are data, such as column names, rather than fixed fields. Moving the
// entries into a QMap gives the sorted order that the column look-ups rely on.
template <typename T, typename Read>
std::optional<QMap<QString, T>> optMap(const QJsonObject& object, QLatin1StringView key, Read read)
{
    const auto value = optObject(object, key);
    if (!value)
        return std::nullopt;
    QMap<QString, T> map;
    for (auto it = value->constBegin(); it != value->constEnd(); ++it)
        map.insert(it.key(), read(asObject(it.value(), key)));
    return map;
}

// The document counterpart of directPage(). Only the id is required; a page without properties
// still decodes and then has no title text.
NotionPage pageRecord(const QJsonObject& object)
{
    NotionPage page;
    page.id = reqString(object, QLatin1StringView("id"));
    page.url = optString(object, QLatin1StringView("url"));
    if (const auto parent = optObject(object, QLatin1StringView("parent"))) {
        page.parent = NotionParent{optString(*parent, QLatin1StringView("type")),
                                   optString(*parent, QLatin1StringView("database_id")),
                                   optString(*parent, QLatin1StringView("page_id"))};
    }
    page.properties = optMap<NotionPropertyValue>(object, QLatin1StringView("properties"), propertyValue);
    page.lastEditedTime = optString(object, QLatin1StringView("last_edited_time"));
    return page;
}

NotionDatabaseSummary databaseSummary(const QJsonObject& object)
{
    NotionDatabaseSummary summary;
    summary.id = reqString(object, QLatin1StringView("id"));
    summary.title = richTexts(object, QLatin1StringView("title"));
    summary.url = optString(object, QLatin1StringView("url"));
    summary.lastEditedTime = optString(object, QLatin1StringView("last_edited_time"));
    return summary;
}

NotionSchemaOption schemaOption(const QJsonObject& object)
{
    return NotionSchemaOption{optString(object, QLatin1StringView("id")), optString(object, QLatin1StringView("name")),
                              optString(object, QLatin1StringView("color"))};
}

// Both an absent body and a body without options give nothing, so the caller cannot tell the two
// apart.
std::optional<QList<NotionSchemaOption>> schemaOptions(const QJsonObject& object, QLatin1StringView key)
{
    const auto body = optObject(object, key);
    if (!body)
        return std::nullopt;
    return optArray<NotionSchemaOption>(*body, QLatin1StringView("options"), schemaOption);
}

// The type is required because the column look-ups compare it directly. One column without a type
// therefore fails the whole database record.
NotionSchemaProperty schemaProperty(const QJsonObject& object)
{
    NotionSchemaProperty property;
    property.id = optString(object, QLatin1StringView("id"));
    property.type = reqString(object, QLatin1StringView("type"));
    property.statusOptions = schemaOptions(object, QLatin1StringView("status"));
    property.selectOptions = schemaOptions(object, QLatin1StringView("select"));
    return property;
}

// A heading body without rich text becomes an empty list instead of nothing, so that headingText()
// can still see that the body was there.
std::optional<QList<NotionRichText>> headingRuns(const QJsonObject& object, QLatin1StringView key)
{
    const auto body = optObject(object, key);
    if (!body)
        return std::nullopt;
    auto runs = richTexts(*body, QLatin1StringView("rich_text"));
    return runs ? runs : QList<NotionRichText>{};
}

NotionBlock blockRecord(const QJsonObject& object)
{
    NotionBlock block;
    block.id = reqString(object, QLatin1StringView("id"));
    block.type = optString(object, QLatin1StringView("type"));
    block.hasChildren = optBool(object, QLatin1StringView("has_children"));
    // Only the bodies the readers use are read; others are not even type-checked.
    if (const auto todo = optObject(object, QLatin1StringView("to_do"))) {
        block.hasTodo = true;
        block.todoText = richTexts(*todo, QLatin1StringView("rich_text"));
        block.checked = optBool(*todo, QLatin1StringView("checked"));
    }
    block.heading1 = headingRuns(object, QLatin1StringView("heading_1"));
    block.heading2 = headingRuns(object, QLatin1StringView("heading_2"));
    block.heading3 = headingRuns(object, QLatin1StringView("heading_3"));
    return block;
}

// An empty body fails as not JSON, and valid JSON with an array at the top fails as not an object.
// Both end up as the error text of the decoder.
QJsonObject rootObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("not JSON (%1)").arg(error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("not a JSON object"));
    return document.object();
}

// Shared by the list decoders. The results array is required but may be empty; the paging fields
// may be absent and then stay unset, which is not the same as false.
template <typename T, typename Read>
Decoded<NotionList<T>> list(const QByteArray& body, Read read)
{
    try {
        const QJsonObject object = rootObject(body);
        NotionList<T> result;
        auto results = optArray<T>(object, QLatin1StringView("results"), read);
        if (!results)
            fail(QStringLiteral("\"results\" is missing"));
        result.results = std::move(*results);
        result.hasMore = optBool(object, QLatin1StringView("has_more"));
        result.nextCursor = optString(object, QLatin1StringView("next_cursor"));
        return result;
    } catch (const Failure& failure) {
        return std::unexpected(failure.reason);
    }
}

// As list(), for a body that is itself the record. The catch covers both the parse and the read,
// so either kind of failure comes back as text.
template <typename T, typename Read>
Decoded<T> single(const QByteArray& body, Read read)
{
    try {
        return read(rootObject(body));
    } catch (const Failure& failure) {
        return std::unexpected(failure.reason);
    }
}

// ---- the direct reader ----
//
// A query answer of hundreds of rows is read straight from its bytes: building the whole
// QJsonDocument tree and converting every string out of it cost several times the parse
// itself. The reader is stricter than QJsonDocument: whatever it is not sure to read the
// same way (a duplicate or escaped key, an exponent, a surrogate or noncharacter, deep
// nesting, any error) makes it give up, and the body then goes through the decoders
// above, which give the answer and the error text. So it only ever answers what they
// would.

struct GiveUp {
};

[[noreturn]] void giveUp() { throw GiveUp{}; }

// A cursor that moves forward once over the bytes and does not go back. Each reading method starts
// at a value, with or without space before it, and leaves the cursor just behind that value. After
// a GiveUp the position and depth are meaningless, so the reader has to be dropped. It keeps
// pointers into the bytes and must not outlive them.
class DirectReader {
public:
    // A string's contents between its quotes.
    struct Span {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Set when the string holds a backslash. Without one the bytes can be converted as they
        // stand.
        bool escaped = false;
    };

    explicit DirectReader(const QByteArray& bytes)
        : m_p(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
    }

    // Checked after the root object, so that text following it is not silently accepted.
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    // Giving up at the end of the bytes here means that the callers can test the returned
    // character without a bounds check of their own.
    char peek()
    {
        skipSpace();
        if (m_p == m_end)
            giveUp();
        return *m_p;
    }

    // Calls member(key) at each member's value; member reads or skips the value.
    template <typename Member>
    void object(Member member)
    {
        expect('{');
        enter();
        if (!consume('}')) {
            do {
                // A name is demanded after every comma, so a trailing comma as in {"a":1,} gives
                // up here.
                const Span key = string();
                expect(':');
                member(key);
            } while (consume(','));
            expect('}');
        }
        // Leaving the level again makes the count measure nesting, not the number of objects: a
        // thousand rows side by side stay at the same depth.
        --m_depth;
    }

    // Calls element at the start of each item, and element must consume exactly that item, or the
    // comma or bracket expected next is not found.
    template <typename Element>
    void array(Element element)
    {
        expect('[');
        enter();
        if (!consume(']')) {
            do
                element();
            while (consume(','));
            expect(']');
        }
        --m_depth;
    }

    static bool keyIs(const Span& key, std::string_view name)
    {
        if (key.escaped)
            giveUp();
        return std::string_view(key.begin, size_t(key.end - key.begin)) == name;
    }

    // A null value, read; false (nothing read) for any other.
    bool null()
    {
        if (peek() != 'n')
            return false;
        literal("null");
        return true;
    }

    std::optional<QString> optString()
    {
        if (null())
            return std::nullopt;
        if (peek() != '"')
            giveUp();
        // The quote was only peeked at, since string() expects to read it itself.
        return text(string());
    }

    std::optional<bool> optBool()
    {
        if (null())
            return std::nullopt;
        if (peek() == 't') {
            literal("true");
            return true;
        }
        // Whatever is neither null nor starts with t must be false; a number or a string fails in
        // literal() and gives up.
        literal("false");
        return false;
    }

    // Still checks the syntax of what it skips, because a body broken inside an ignored value has
    // to reach the document path and fail there. Keys inside skipped objects are neither compared
    // nor checked for duplicates. It calls itself through object() and array(), and the depth
    // limit in enter() bounds that recursion.
    void skipValue()
    {
        switch (peek()) {
        case '"':
            string();
            return;
        case '{':
            object([this](const Span&) { skipValue(); });
            return;
        case '[':
            array([this] { skipValue(); });
            return;
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default:
            // peek() has already passed the space, which number() does not do for itself.
            number();
        }
    }

    // A string that repeats from row to row (column names and types, status names, the
    // parent database): one shared copy per answer instead of an allocation per row.
    std::optional<QString> optRepeatedString()
    {
        if (null())
            return std::nullopt;
        if (peek() != '"')
            giveUp();
        return repeated(string());
    }

    // Looks the string up by its raw bytes, before any conversion. The map's key also points into
    // the body, so neither the look-up nor the insertion copies the bytes.
    QString repeated(const Span& span)
    {
        const QByteArray raw = QByteArray::fromRawData(span.begin, span.end - span.begin);
        auto known = m_repeated.constFind(raw);
        if (known == m_repeated.cend()) {
            // Bounds the map when the values turn out not to repeat. From the 257th distinct
            // string on, new ones are converted each time, while those already stored are still
            // shared.
            if (m_repeated.size() >= 256)
                return text(span);
            known = m_repeated.insert(raw, text(span));
        }
        return *known;
    }

    static QString text(const Span& span)
    {
        if (!span.escaped)
            return QString::fromUtf8(span.begin, span.end - span.begin);
        QByteArray utf8;
        utf8.reserve(span.end - span.begin);
        for (const char* p = span.begin; p < span.end; ++p) {
            if (*p != '\\') {
                // Multi-byte characters are copied one byte at a time and converted together at
                // the end, when their sequences are whole again.
                utf8.append(*p);
                continue;
            }
            switch (*++p) {
            case 'b': utf8.append('\b'); break;
            case 'f': utf8.append('\f'); break;
            case 'n': utf8.append('\n'); break;
            case 'r': utf8.append('\r'); break;
            case 't': utf8.append('\t'); break;
            case 'u': {
                char32_t code = hex4(p + 1);
                // Leaves p on the last hex digit; the loop's own step then moves past the escape.
                p += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // Joins the two halves: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600. From the last digit of the first half, p + 3 skips the backslash
                    // and the u of the second.
                    code = 0x10000 + ((code - 0xD800) << 10) + (hex4(p + 3) - 0xDC00);
                    p += 6;
                }
                utf8.append(QString::fromUcs4(&code, 1).toUtf8());
                break;
            }
            default: utf8.append(*p); // " \ /
            }
        }
        return QString::fromUtf8(utf8);
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Skips space before the character, so space around colons, commas and brackets needs no
    // handling elsewhere.
    void expect(char c)
    {
        if (peek() != c)
            giveUp();
        ++m_p;
    }

    // Leaves the character in place when it differs, so the caller can go on to demand a closing
    // bracket.
    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++m_p;
        return true;
    }

    // The 33rd level gives up. Objects and arrays count alike: the text runs of a title sit at
    // level 7, counted from the root.
    void enter()
    {
        if (++m_depth > 32)
            giveUp();
    }

    // Expects the cursor on the first letter, as peek() leaves it. Letters that trail the word, as
    // in "nullx", are caught by the comma or bracket expected next.
    void literal(std::string_view word)
    {
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            giveUp();
        m_p += word.size();
    }

    // Integers and plain decimals of a few digits; anything else is left to QJsonDocument.
    void number()
    {
        // The number is checked and passed over, not converted, because no field read here is
        // numeric. The start is kept to measure its length.
        const char* start = m_p;
        const auto digit = [this] { return m_p < m_end && *m_p >= '0' && *m_p <= '9'; };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero stands alone: in 012 only the 0 is taken, and the 1 then fails where a
        // comma or bracket is expected.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (digit())
            while (digit())
                ++m_p;
        else
            giveUp();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digit())
                giveUp();
            while (digit())
                ++m_p;
        }
        // The length counts the sign and the point, so at most 15 characters pass in all.
        if (m_p - start > 15 || (m_p < m_end && (*m_p == 'e' || *m_p == 'E')))
            giveUp();
    }

    // True for zero, the surrogates and the noncharacters. The mask catches the last two code
    // points of every plane: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    static bool unusual(char32_t code)
    {
        return code == 0 || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0xFDD0 && code <= 0xFDEF)
            || (code & 0xFFFE) == 0xFFFE;
    }

    // Reads four bytes without a bounds check, so the caller must know they are there.
    static char32_t hex4(const char* p)
    {
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                giveUp();
            code = code * 16 + char32_t(digit);
        }
        return code;
    }

    // A \u escape from its backslash: one code point, or a surrogate pair as two escapes.
    void unicodeEscape()
    {
        if (m_end - m_p < 6)
            giveUp();
        const char32_t code = hex4(m_p + 2);
        m_p += 6;
        // A high half needs a low half right behind it. A low half alone falls to the other
        // branch, where unusual() rejects it.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u')
                giveUp();
            const char32_t low = hex4(m_p + 2);
            if (low < 0xDC00 || low > 0xDFFF || unusual(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)))
                giveUp();
            m_p += 6;
        } else if (unusual(code)) {
            giveUp();
        }
    }

    // One UTF-8 sequence of two to four bytes, shortest form, no surrogates.
    void utf8Sequence()
    {
        const auto* u = reinterpret_cast<const unsigned char*>(m_p);
        int more = 0;
        char32_t code = 0;
        // C0 and C1 are left out because they could only start an overlong form, so two-byte
        // sequences need no lower limit in the check below.
        if (u[0] >= 0xC2 && u[0] <= 0xDF) {
            more = 1;
            code = u[0] & 0x1F;
        } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
            more = 2;
            code = u[0] & 0x0F;
        } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
            more = 3;
            code = u[0] & 0x07;
        } else {
            giveUp();
        }
        // Tested before the following bytes are read, so a sequence cut off by the end of the body
        // is not read past it.
        if (m_end - m_p <= more)
            giveUp();
        for (int i = 1; i <= more; ++i) {
            if ((u[i] & 0xC0) != 0x80)
                giveUp();
            // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            code = (code << 6) | (u[i] & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, such as E0 80 80, and values above the
        // Unicode range that the lead byte F4 still allows.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) || unusual(code))
            giveUp();
        m_p += more + 1;
    }

    // Checks the contents and returns their bounds without converting anything, so skipped strings
    // cost no allocation. text() depends on the checks made here.
    Span string()
    {
        expect('"');
        Span span{m_p, nullptr, false};
        while (true) {
            if (m_p == m_end)
                giveUp();
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                // The end is the quote's own position, which keeps the quote out of the span,
                // while the cursor moves past it.
                span.end = m_p++;
                return span;
            }
            if (c < 0x20) {
                giveUp();
            } else if (c == '\\') {
                span.escaped = true;
                if (m_end - m_p < 2)
                    giveUp();
                // Tested before the list of short escapes, which does not contain u and would give
                // up on it.
                if (m_p[1] == 'u') {
                    unicodeEscape();
                    continue;
                }
                if (std::string_view("\"\\/bfnrt").find(m_p[1]) == std::string_view::npos)
                    giveUp();
                // Both bytes go at once, so the quote of an escaped \" is not taken for the end of
                // the string.
                m_p += 2;
            } else if (c < 0x80) {
                ++m_p;
            } else {
                utf8Sequence();
            }
        }
    }

    const char* m_p;
    const char* m_end;
    int m_depth = 0;
    // Keys point into the body, which outlives the reader.
    QHash<QByteArray, QString> m_repeated;
};

// Each listed key once per object; a second one is left to QJsonDocument.
void once(unsigned& seen, unsigned bit)
{
    if (seen & bit)
        giveUp();
    seen |= bit;
}

NotionRichText directRichText(DirectReader& in)
{
    NotionRichText run;
    unsigned seen = 0;
    in.object([&](const DirectReader::Span& key) {
        if (DirectReader::keyIs(key, "plain_text")) {
            once(seen, 1);
            run.plainText = in.optString();
        } else {
            in.skipValue();
        }
    });
    return run;
}

// The body of a status or select value: its name.
std::optional<QString> directName(DirectReader& in)
{
    std::optional<QString> name;
    unsigned seen = 0;
    in.object([&](const DirectReader::Span& key) {
        if (DirectReader::keyIs(key, "name")) {
            once(seen, 1);
            name = in.optRepeatedString();
        } else {
            in.skipValue();
        }
    });
    return name;
}

// Must fill the record exactly as propertyValue() does, flags included.
NotionPropertyValue directPropertyValue(DirectReader& in)
{
    NotionPropertyValue value;
    unsigned seen = 0;
    in.object([&](const DirectReader::Span& key) {
        if (DirectReader::keyIs(key, "type")) {
            once(seen, 1);
            value.type = in.optRepeatedString();
        } else if (DirectReader::keyIs(key, "title")) {
            once(seen, 2);
            // The return ends only this member and leaves the title absent. The bit is already
            // set, so a second title gives up even after a null one.
            if (in.null())
                return;
            QList<NotionRichText> runs;
            in.array([&] { runs.append(directRichText(in)); });
            value.title = std::move(runs);
        } else if (DirectReader::keyIs(key, "status")) {
            once(seen, 4);
            if (in.null())
                return;
            value.hasStatus = true;
            value.statusName = directName(in);
        } else if (DirectReader::keyIs(key, "select")) {
            once(seen, 8);
            if (in.null())
                return;
            value.hasSelect = true;
            value.selectName = directName(in);
        } else {
            in.skipValue();
        }
    });
    return value;
}

// The direct counterpart of pageRecord(). It does not report a bad field but gives up, and the
// document path then finds the reason.
NotionPage directPage(DirectReader& in)
{
    NotionPage page;
    unsigned seen = 0;
    in.object([&](const DirectReader::Span& key) {
        if (DirectReader::keyIs(key, "id")) {
            once(seen, 1);
            auto id = in.optString();
            if (!id)
                giveUp();
            page.id = std::move(*id);
        } else if (DirectReader::keyIs(key, "url")) {
            once(seen, 2);
            // Urls, ids and times differ from row to row, so they are converted directly and do
            // not fill the shared map.
            page.url = in.optString();
        } else if (DirectReader::keyIs(key, "last_edited_time")) {
            once(seen, 4);
            page.lastEditedTime = in.optString();
        } else if (DirectReader::keyIs(key, "parent")) {
            once(seen, 8);
            if (in.null())
                return;
            NotionParent parent;
            unsigned parentSeen = 0;
            in.object([&](const DirectReader::Span& field) {
                if (DirectReader::keyIs(field, "type")) {
                    once(parentSeen, 1);
                    parent.type = in.optRepeatedString();
                } else if (DirectReader::keyIs(field, "database_id")) {
                    once(parentSeen, 2);
                    parent.databaseId = in.optRepeatedString();
                } else if (DirectReader::keyIs(field, "page_id")) {
                    once(parentSeen, 4);
                    parent.pageId = in.optRepeatedString();
                } else {
                    in.skipValue();
                }
            });
            page.parent = std::move(parent);
        } else if (DirectReader::keyIs(key, "properties")) {
            once(seen, 16);
            if (in.null())
                return;
            std::map<QString, NotionPropertyValue> properties;
            in.object([&](const DirectReader::Span& name) {
                // A column name may be escaped, as it is converted and not compared by keyIs(). A
                // duplicate is found after conversion, so two spellings of one name also give up.
                if (!properties.try_emplace(in.repeated(name), directPropertyValue(in)).second)
                    giveUp();
            });
            // The std::map was needed for try_emplace(), which reports a duplicate; the QMap takes
            // it over by move.
            page.properties = QMap<QString, NotionPropertyValue>(std::move(properties));
        } else {
            in.skipValue();
        }
    });
    // Bit 1 is the id. A page without one gives up, so that the document path can report it as
    // missing.
    if (!(seen & 1))
        giveUp();
    return page;
}

// No value means undecided, not wrong. An empty results array is a real answer and comes back as a
// list without pages.
std::optional<NotionList<NotionPage>> directPageList(const QByteArray& body)
{
    try {
        DirectReader in(body);
        NotionList<NotionPage> list;
        unsigned seen = 0;
        in.object([&](const DirectReader::Span& key) {
            if (DirectReader::keyIs(key, "results")) {
                once(seen, 1);
                // A null results value gives up at the missing bracket, and the document path then
                // reports it as missing.
                in.array([&] { list.results.append(directPage(in)); });
            } else if (DirectReader::keyIs(key, "has_more")) {
                once(seen, 2);
                list.hasMore = in.optBool();
            } else if (DirectReader::keyIs(key, "next_cursor")) {
                once(seen, 4);
                list.nextCursor = in.optString();
            } else {
                in.skipValue();
            }
        });
        if (!(seen & 1) || !in.atEnd())
            return std::nullopt;
        return list;
    } catch (const GiveUp&) {
        return std::nullopt;
    }
}

} // namespace

Decoded<NotionList<NotionPage>> pageListThroughDocument(const QByteArray& body)
{
    return list<NotionPage>(body, pageRecord);
}

// A body that makes the direct reader give up is read a second time from its start, so unusual or
// broken input costs more time but gets its answer or error text from one place.
Decoded<NotionList<NotionPage>> pageList(const QByteArray& body)
{
    if (auto direct = directPageList(body))
        return std::move(*direct);
    return pageListThroughDocument(body);
}

Decoded<NotionList<NotionDatabaseSummary>> databaseList(const QByteArray& body)
{
    return list<NotionDatabaseSummary>(body, databaseSummary);
}

Decoded<NotionList<NotionBlock>> blockList(const QByteArray& body) { return list<NotionBlock>(body, blockRecord); }

// A single page goes through the document path alone; the direct reader serves page lists.
Decoded<NotionPage> page(const QByteArray& body) { return single<NotionPage>(body, pageRecord); }

Decoded<NotionDatabaseDetail> databaseDetail(const QByteArray& body)
{
    return single<NotionDatabaseDetail>(body, [](const QJsonObject& object) {
        NotionDatabaseDetail detail;
        detail.id = reqString(object, QLatin1StringView("id"));
        detail.title = richTexts(object, QLatin1StringView("title"));
        // Required here, unlike in a page: the column look-ups work on the map itself, and an
        // empty object is accepted as a database without columns.
        auto properties = optMap<NotionSchemaProperty>(object, QLatin1StringView("properties"), schemaProperty);
        if (!properties)
            fail(QStringLiteral("\"properties\" is missing"));
        detail.properties = std::move(*properties);
        return detail;
    });
}

// No field is required, so an empty object decodes to a record with everything unset. The owner's
// fields are filled only when each object on the way to them is present.
Decoded<NotionMe> me(const QByteArray& body)
{
    return single<NotionMe>(body, [](const QJsonObject& object) {
        NotionMe me;
        me.id = optString(object, QLatin1StringView("id"));
        me.type = optString(object, QLatin1StringView("type"));
        if (const auto bot = optObject(object, QLatin1StringView("bot"))) {
            // Set for the bot object itself, so a bot without an owner can be told from an answer
            // without a bot.
            me.hasBot = true;
            if (const auto owner = optObject(*bot, QLatin1StringView("owner"))) {
                me.ownerType = optString(*owner, QLatin1StringView("type"));
                if (const auto user = optObject(*owner, QLatin1StringView("user")))
                    me.ownerUserId = optString(*user, QLatin1StringView("id"));
            }
        }
        return me;
    });
}

} // namespace notionjson

} // namespace velled
