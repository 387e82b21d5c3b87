/*
 * Turns list names into a column proposal by keywords alone. Names and keywords are cut into
 * lowercase words in the same way, so a match is a comparison of word runs. autoMapLists then goes
 * over the lists three times, for done, working and next, and skips the ids taken by earlier
 * passes, so the order of the passes decides a name that fits several columns.
 */
#include "setup/TrelloListAutoMap.h"

#include <QRegularExpression>

#include <algorithm>

namespace velled {

namespace {

using Words = QStringList;

// Whatever is not a letter or digit separates, so "To-Do", "to do" and "TO_DO" all give "to",
// "do"; a name of symbols alone gives no words and matches nothing.
Words wordsOf(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

QList<Words> phrases(std::initializer_list<const char*> keywords)
{
    QList<Words> out;
    for (const char* keyword : keywords)
        out << wordsOf(QString::fromUtf8(keyword));
    return out;
}

const QList<Words>& doneKeywords()
{
    static const QList<Words> k = phrases(
        {"done", "complete", "completed", "closed", "finished", "shipped", "archived", "published"});
    return k;
}

const QList<Words>& workingKeywords()
{
    static const QList<Words> k = phrases(
        {"progress", "doing", "working", "active", "current", "in progress", "started", "wip", "today", "now"});
    return k;
}

const QList<Words>& nextKeywords()
{
    static const QList<Words> k =
        phrases({"next", "todo", "to-do", "to do", "to_do", "backlog", "queued", "queue", "planned", "this week",
                 "open", "not started", "new", "ideas", "inbox"});
    return k;
}

bool containsPhrase(const Words& name, const Words& phrase)
{
    // Without the first test an empty phrase would match, since two empty ranges compare equal.
    if (phrase.isEmpty() || phrase.size() > name.size())
        return false;
    for (qsizetype start = 0; start + phrase.size() <= name.size(); ++start) {
        if (std::equal(phrase.begin(), phrase.end(), name.begin() + start))
            return true;
    }
    return false;
}

bool matchesAny(const Words& name, const QList<Words>& keywords)
{
    return std::any_of(keywords.begin(), keywords.end(), [&](const Words& k) { return containsPhrase(name, k); });
}

// A next phrase that holds a working word ("not started") keeps the list out of working.
bool matchesNextPhraseWithWorkingWord(const Words& name)
{
    for (const Words& phrase : nextKeywords()) {
        if (phrase.size() < 2 || !containsPhrase(name, phrase))
            continue;
        for (const QString& word : phrase) {
            // Each word is tried alone, so only one-word working keywords can match: "started"
            // does.
            if (matchesAny(Words{word}, workingKeywords()))
                return true;
        }
    }
    return false;
}

} // namespace

TrelloListMapping autoMapLists(const QList<TrelloListSummary>& lists)
{
    TrelloListMapping result;
    QList<Words> names;
    names.reserve(lists.size());
    for (const TrelloListSummary& list : lists)
        names << wordsOf(list.name);

    // The first match in the order given wins; later ones stay free for the other passes.
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (matchesAny(names.at(i), doneKeywords())) {
            result.doneListId = lists.at(i).id;
            break;
        }
    }
    for (qsizetype i = 0; i < lists.size(); ++i) {
        // With no done list found, the empty optional equals no id and nothing is skipped.
        if (lists.at(i).id == result.doneListId)
            continue;
        if (matchesAny(names.at(i), workingKeywords()) && !matchesNextPhraseWithWorkingWord(names.at(i))) {
            result.workingListId = lists.at(i).id;
            break;
        }
    }
    // Takes all remaining matches: "Doing", "To-Do", "Done", "Backlog" leave "To-Do" and "Backlog"
    // here.
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const QString& id = lists.at(i).id;
        if (id == result.doneListId || id == result.workingListId)
            continue;
        if (matchesAny(names.at(i), nextKeywords()))
            result.nextListIds << id;
    }
    return result;
}

} // namespace velled
