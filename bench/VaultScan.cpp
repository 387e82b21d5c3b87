// The vault scan as a whole process, to time beside ripgrep over the same files
// (bench/vault_scan.sh does both):
//   velled_vault_scan make <folder> [notes]      writes a generated vault
//   velled_vault_scan scan <folder> [threads]    prints one line per open task found
// The generated vault is the kind a user keeps: nested folders, prose, headings, lists,
// tasks done and open, indented and callout tasks, fenced code holding task-like lines,
// notes with CR LF line ends, a few large notes, attachments, and the app's hidden folder.
#include "sources/obsidian/ObsidianVaultScanner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

using namespace velled;

namespace {

const char* const kWords[] = {"review", "draft", "call", "plan", "write", "fix", "ship", "budget", "report",
                              "design", "email", "notes", "sync", "update", "clean", "prepare", "invoice", "agenda",
                              "slides", "release", "bug", "roadmap", "hire", "Ärger", "café", "naïve", "日本"};

QByteArray words(QRandomGenerator& random, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += kWords[random.bounded(int(std::size(kWords)))];
    }
    return out;
}

QByteArray note(QRandomGenerator& random, int paragraphs)
{
    QByteArray text = "# " + words(random, 3) + "\n\n";
    for (int p = 0; p < paragraphs; ++p) {
        switch (random.bounded(9)) {
        case 0:
            text += "## " + words(random, 2) + "\n";
            break;
        case 1:
            text += words(random, 12) + " [[" + words(random, 2) + "]] #tag\n" + words(random, 9) + "\n";
            break;
        case 2:
            text += "- [ ] " + words(random, 4) + "\n- [x] " + words(random, 3) + "\n";
            break;
        case 3:
            text += "- [ ] " + words(random, 5) + " ^blk" + QByteArray::number(random.bounded(999)) + "\n\t- [ ] " +
                    words(random, 3) + "\n    - [ ] " + words(random, 2) + "\n";
            break;
        case 4:
            text += "> [!todo] " + words(random, 2) + "\n> - [ ] " + words(random, 3) + "\n";
            break;
        case 5:
            text += "```markdown\n- [ ] " + words(random, 3) + "\n```\n";
            break;
        case 6:
            text += "- " + words(random, 4) + "\n- " + words(random, 3) + "\n* [ ] " + words(random, 2) + "\n";
            break;
        case 7:
            text += "- [/] " + words(random, 3) + "\n- [-] " + words(random, 2) + "\n- [ ]    \n";
            break;
        default:
            text += words(random, 20) + "\n";
            break;
        }
        text += '\n';
    }
    return text;
}

int make(const QString& root, int notes)
{
    QRandomGenerator random(2026);
    QDir().mkpath(root + QStringLiteral("/.obsidian"));
    QFile config(root + QStringLiteral("/.obsidian/app.json"));
    if (config.open(QIODevice::WriteOnly))
        config.write("{}");
    for (int n = 0; n < notes; ++n) {
        // Two to four levels deep, a hundred or so notes to a leaf folder.
        const int area = n / 1000;
        const int project = (n / 100) % 10;
        QString folder = root + QStringLiteral("/Area %1/Project %2").arg(area).arg(project);
        if (n % 3 == 0)
            folder += QStringLiteral("/Meetings");
        if (n % 7 == 0)
            folder += QStringLiteral("/Archive");
        QDir().mkpath(folder);
        // A few large notes, logs and clipped pages: prose and code, a task here and there.
        QByteArray text;
        if (n % 997 == 0) {
            for (int part = 0; part < 400; ++part)
                text += words(random, 200) + "\n\n```\n" + words(random, 40) + "\n```\n" + note(random, 1);
        } else {
            text = note(random, 4 + random.bounded(24));
        }
        if (n % 10 == 0)
            text.replace("\n", "\r\n");
        QFile file(folder + QStringLiteral("/Note %1.md").arg(n));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        if (n % 50 == 0) {
            QFile image(folder + QStringLiteral("/image %1.png").arg(n));
            if (image.open(QIODevice::WriteOnly))
                image.write(QByteArray(20000, '\x89'));
        }
    }
    return 0;
}

int scan(const QString& root, int threads)
{
    QThreadPool pool;
    if (threads > 0)
        pool.setMaxThreadCount(threads);
    const QDateTime now = QDateTime::currentDateTime();
    // On a thread of the pool, as the app runs it.
    ObsidianVaultScanner::ScanResult result;
    pool.start([&] { result = ObsidianVaultScanner::crawl({root}, root, now.addDays(-30), now, &pool); });
    pool.waitForDone();
    // The lines go out in large writes, as a search tool writes its own.
    QByteArray out;
    QStringEncoder utf8(QStringEncoder::Utf8);
    const auto add = [&](QStringView text) {
        const qsizetype at = out.size();
        out.resize(at + utf8.requiredSpace(text.size()));
        out.truncate(utf8.appendToBuffer(out.data() + at, text) - out.constData());
    };
    for (const TaskCandidate& c : result.candidates) {
        add(c.externalId);
        out += '\t';
        add(c.title);
        out += '\n';
        if (out.size() > 1 << 16) {
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            out.clear();
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    // The process ends here, as a search tool's does, without handing back the memory of
    // every candidate one by one.
    std::_Exit(std::ferror(stdout) ? 1 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    // No application object: the scan needs no event loop, and the program starts as lean
    // as the scanner allows.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() >= 3 && args[1] == u"make")
        return make(args[2], args.size() > 3 ? args[3].toInt() : 10000);
    if (args.size() >= 3 && args[1] == u"scan")
        return scan(args[2], args.size() > 3 ? args[3].toInt() : 0);
    std::fprintf(stderr, "usage: velled_vault_scan make <folder> [notes] | scan <folder> [threads]\n");
    return 2;
}
