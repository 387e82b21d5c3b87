// Back-quoted parts of the setup texts show as inline code: without their back-quotes,
// in the fixed-width font. Names from outside (a vault, a folder) show as they are.
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/OnboardingFlow.h"
#include "picker/PickerWidgets.h"
#include "settings/ObsidianSourceDetail.h"
#include "settings/SourceStatusTexts.h"
#include "settings/SourcesSettingsView.h"
#include "setup/ObsidianModePicker.h"
#include "setup/TextBlock.h"
#include "ui/Fonts.h"

#include "SourcesRig.h"
#include "support/PaintedTexts.h"
#include "support/SetUpWriter.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velled {
namespace {

using test::shown;

// A name a user may well give a folder: back-quotes and something that looks like markup.
const QString kOddName = QStringLiteral("`x` <b>Notes &amp; more");

// What a view needs besides the rig, kept until the view has gone.
using Keep = std::vector<std::shared_ptr<QObject>>;
// One of the views, built over the rig.
using Build = std::function<std::unique_ptr<QWidget>(test::SourcesRig&, Keep&)>;

QString makeVault(test::SourcesRig& rig, const QString& name)
{
    const QString folder = rig.dir.file(name);
    EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/.obsidian")));
    return folder;
}

std::unique_ptr<QWidget> obsidianConnectStep(test::SourcesRig& rig, Keep& keep)
{
    auto flow = std::make_shared<OnboardingFlow>();
    keep.push_back(flow);
    flow->setPendingSources({OnboardingFlow::SourceKind::obsidian()});
    flow->setCurrentStepIndex(flow->steps().indexOf(OnboardingFlow::Step::connectSource));
    EXPECT_EQ(flow->currentStep(), OnboardingFlow::Step::connectSource);
    return std::make_unique<ConnectSourceStep>(*flow, rig.wizard);
}

std::unique_ptr<QWidget> emptyFolderPicker(test::SourcesRig& rig, Keep&)
{
    rig.vault.setVault(rig.user, makeVault(rig, QStringLiteral("Vault")));
    rig.obsidianMode.setMode(rig.user, ObsidianModeConfig::Mode::folderMode);
    return std::make_unique<ObsidianModePicker>(
        ObsidianModePicker::Services{rig.obsidianMode, rig.vault, &rig.feedback, nullptr, rig.user}, false);
}

// What a block draws: its text, the parts drawn in another font than its own, and
// whether each of those fonts is fixed-width at the block's size.
struct Drawn {
    QString text;
    QStringList otherFont;
    bool fixedWidthAtItsSize = true;
};

Drawn drawnOf(const TextBlock& block)
{
    Drawn out{block.text(), {}, true};
    const QFontInfo own(block.textFont());
    for (const QTextLayout::FormatRange& range : block.formats()) {
        if (!range.format.hasProperty(QTextFormat::FontFamilies) && !range.format.hasProperty(QTextFormat::FontFamily))
            continue;
        out.otherFont << block.text().mid(range.start, range.length);
        const QFontInfo used(range.format.font());
        out.fixedWidthAtItsSize = out.fixedWidthAtItsSize && used.fixedPitch() && used.pixelSize() == own.pixelSize() &&
                                  used.italic() == own.italic();
    }
    return out;
}

TEST(InlineCodeTexts, BackQuotedPartsOfOurTextsShowAsCode)
{
    struct Case {
        const char* view;
        Build build;
        const char* block;
        const char* shownText;
        QStringList code;
    };
    const Case cases[] = {
        {"the Obsidian connect step", obsidianConnectStep, "subtitle",
         "Velled reads - [ ] tasks from today's daily note in your vault.", {QStringLiteral("- [ ]")}},
        {"the Obsidian pane without a vault",
         [](test::SourcesRig& rig, Keep&) { return std::make_unique<ObsidianSourceDetail>(rig.services); }, "readsText",
         "Pick the folder that holds your Obsidian notes. Velled reads - [ ] tasks from today's daily note and shows "
         "them in the picker.",
         {QStringLiteral("- [ ]")}},
        {"the Obsidian pane with a vault",
         [](test::SourcesRig& rig, Keep&) {
             rig.vault.setVault(rig.user, makeVault(rig, QStringLiteral("Notes")));
             return std::make_unique<ObsidianSourceDetail>(rig.services);
         },
         "readsText",
         "Velled reads - [ ] tasks from your vault. Vell stamps a small marker on the line so Velled can find it again "
         "after sync-merges; the marker is removed when you mark it done.",
         {QStringLiteral("- [ ]")}},
        {"the folder list's hint", emptyFolderPicker, "folderHint",
         "Pick one or more folders inside your vault. Velled reads all .md files in them, recursively.",
         {QStringLiteral(".md")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        test::SourcesRig rig;
        Keep keep;
        std::unique_ptr<QWidget> view = c.build(rig, keep);
        view->resize(600, 700);
        view->show();
        const QString name = QString::fromUtf8(c.block);
        ASSERT_TRUE(test::waitUntil([&] { return shown<TextBlock>(view.get(), name) != nullptr; }));
        test::settleLayouts();
        const TextBlock* block = shown<TextBlock>(view.get(), name);
        const Drawn drawn = drawnOf(*block);
        EXPECT_EQ(drawn.text.toStdString(), c.shownText) << "no back-quotes on screen";
        EXPECT_EQ(drawn.otherFont.join(u'|').toStdString(), c.code.join(u'|').toStdString());
        EXPECT_TRUE(drawn.fixedWidthAtItsSize) << "the code in the fixed-width font, as big as the text";

        // The code's font reaches the picture: the same text drawn plain looks different.
        TextBlock plain(block->text(), block->textFont(), block->color());
        plain.setMaxWidth(block->width());
        plain.setAlignment(Qt::AlignLeft);
        TextBlock coded(QString(), block->textFont(), block->color());
        coded.setMaxWidth(block->width());
        coded.setAlignment(Qt::AlignLeft);
        coded.setTextWithCode(QString(c.shownText).replace(c.code.first(), QLatin1Char('`') + c.code.first() + QLatin1Char('`')));
        EXPECT_EQ(coded.text().toStdString(), plain.text().toStdString());
        for (TextBlock* b : {&plain, &coded})
            b->resize(block->width(), b->heightForWidth(block->width()));
        EXPECT_NE(plain.grab().toImage(), coded.grab().toImage());
    }
}

// A vault or folder name holds whatever its owner typed: it shows as it is, back-quotes
// and angle brackets included, in the text's own font.
TEST(InlineCodeTexts, NamesFromOutsideShowAsTheyAre)
{
    struct Case {
        const char* view;
        Build build;
        const char* line;
        QString shownText;
    };
    const Case cases[] = {
        {"the connect step's connected card",
         [](test::SourcesRig& rig, Keep& keep) {
             rig.vault.setVault(rig.user, makeVault(rig, kOddName));
             return obsidianConnectStep(rig, keep);
         },
         "successMessage", QStringLiteral("Connected to ") + kOddName},
        {"the pane's connected line",
         [](test::SourcesRig& rig, Keep&) {
             rig.vault.setVault(rig.user, makeVault(rig, kOddName));
             return std::make_unique<ObsidianSourceDetail>(rig.services);
         },
         "vaultName", kOddName},
        {"the pane's missing-vault text",
         [](test::SourcesRig& rig, Keep& keep) {
             rig.defaults.setValue(ObsidianVaultStore::vaultPathKey, rig.dir.file(QStringLiteral("Gone")));
             rig.defaults.setValue(ObsidianVaultStore::vaultNameKey, kOddName);
             auto reloaded = std::make_shared<ObsidianVaultStore>(rig.settings);
             keep.push_back(reloaded);
             EXPECT_TRUE(reloaded->isVaultMissing());
             rig.services.flows.vault = reloaded.get();
             return std::make_unique<ObsidianSourceDetail>(rig.services);
         },
         "missingText",
         QStringLiteral("Velled remembered \"%1\" but the folder isn't where it used to be. Pick its new location or "
                        "disconnect to clear it.")
             .arg(kOddName)},
        {"a picked folder's row",
         [](test::SourcesRig& rig, Keep& keep) {
             std::unique_ptr<QWidget> picker = emptyFolderPicker(rig, keep);
             rig.obsidianMode.setSelectedFolders(rig.user, {kOddName});
             return picker;
         },
         "folderName", kOddName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        test::SourcesRig rig;
        Keep keep;
        std::unique_ptr<QWidget> view = c.build(rig, keep);
        view->resize(600, 700);
        view->show();
        const QString name = QString::fromUtf8(c.line);
        ASSERT_TRUE(test::waitUntil([&] { return shown(view.get(), name) != nullptr; }));
        test::settleLayouts();
        QWidget* line = shown(view.get(), name);
        if (auto* block = qobject_cast<TextBlock*>(line)) {
            const Drawn drawn = drawnOf(*block);
            EXPECT_EQ(drawn.text.toStdString(), c.shownText.toStdString());
            EXPECT_TRUE(drawn.otherFont.isEmpty()) << "nothing of it as code";
        } else {
            // The one-line texts draw their string as it is, never as markup.
            auto* plain = qobject_cast<TextLine*>(line);
            ASSERT_TRUE(plain) << line->metaObject()->className();
            EXPECT_EQ(plain->text().toStdString(), c.shownText.toStdString());
            EXPECT_TRUE(plain->codeSpans().isEmpty()) << "nothing of it as code";
            EXPECT_EQ(test::PaintedTexts(plain).texts().join(QString()).toStdString(), c.shownText.toStdString());
        }
    }
}

// The Obsidian card's one line while no vault is chosen shows its back-quoted part as
// code, also when the card is too narrow for the whole line and it is cut at its end;
// once a vault is chosen, the line names it as it is.
TEST(InlineCodeTexts, TheObsidianCardsLineShowsItsCodeOnOneLine)
{
    test::SourcesRig rig;
    SourcesSettingsView view(rig.services);
    view.resize(640, 800);
    view.show();
    const auto cardLine = [&] {
        return shown<TextLine>(view.header(SourcesSettingsView::Card::obsidian), QStringLiteral("statusLine"));
    };
    const QString shownText = QStringLiteral("Read - [ ] tasks from a local Obsidian vault.");
    ASSERT_TRUE(test::waitUntil([&] { return cardLine() && cardLine()->text() == shownText; }));
    const CodeSpan code{5, 5};
    EXPECT_EQ(cardLine()->codeSpans(), QList<CodeSpan>{code});

    // As wide as it needs; cut after the code; cut inside it.
    const double full = cardLine()->sizeHint().width();
    for (const double width : {full, full * 0.5, full * 0.3}) {
        SCOPED_TRACE(width);
        TextLine drawn(QString(), Fonts::system(11.5), Tone::primary(0.6));
        drawn.setTextWithCode(source_texts::obsidianInvitation);
        drawn.resize(int(width), drawn.sizeHint().height());
        const test::PaintedTexts painted(&drawn);
        const QString read = painted.texts().join(QString());
        if (width == full) {
            EXPECT_EQ(read.toStdString(), shownText.toStdString());
        } else {
            EXPECT_TRUE(read.startsWith(QStringLiteral("Read - [")) && read.endsWith(QStringLiteral("…")))
                << read.toStdString();
            EXPECT_LT(read.size(), shownText.size());
        }
        // Each run is code or text as a whole: the code in the fixed-width font as big as
        // the text, the rest ("…" included) in the text's own font.
        qsizetype at = 0;
        int codeRuns = 0;
        for (const test::PaintedText& run : painted.runs()) {
            SCOPED_TRACE(run.text.toStdString());
            const bool inCode =
                at >= code.start && at < code.start + code.length && !run.text.endsWith(QStringLiteral("…"));
            codeRuns += inCode;
            EXPECT_EQ(QFontInfo(run.font).fixedPitch(), inCode);
            EXPECT_EQ(QFontInfo(run.font).pixelSize(), QFontInfo(Fonts::system(11.5)).pixelSize());
            EXPECT_GE(run.at.x(), 0);
            EXPECT_LE(run.at.x() + run.width, width + 0.5) << "runs past the line";
            at += run.text.size();
        }
        EXPECT_GE(codeRuns, 1);
    }

    // A chosen vault's name shows as it is, back-quotes and all.
    rig.vault.setVault(rig.user, makeVault(rig, kOddName));
    const QString connected = QStringLiteral("Connected to %1. Reads today's daily note.").arg(kOddName);
    ASSERT_TRUE(test::waitUntil([&] { return cardLine() && cardLine()->text() == connected; }))
        << cardLine()->text().toStdString();
    EXPECT_TRUE(cardLine()->codeSpans().isEmpty());
}

// A back-quote with no partner, or two with nothing between them, is a character.
TEST(InlineCodeTexts, OnlyPairedBackQuotesMakeCode)
{
    struct Case {
        const char* own;
        const char* shownText;
        QList<TextBlock::Span> code;
    };
    const Case cases[] = {
        {"reads `- [ ]` tasks", "reads - [ ] tasks", {{6, 5}}},
        {"`a` and `b`", "a and b", {{0, 1}, {6, 1}}},
        {"one ` alone", "one ` alone", {}},
        {"`a` then ` alone", "a then ` alone", {{0, 1}}},
        {"empty `` pair", "empty `` pair", {}},
        {"no code", "no code", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        const TextBlock::InlineCode parsed = TextBlock::inlineCode(QString::fromUtf8(c.own));
        EXPECT_EQ(parsed.text.toStdString(), c.shownText);
        EXPECT_EQ(parsed.code, c.code);
    }
    // A plain text set afterwards drops the code of the one before.
    TextBlock block;
    block.setTextWithCode(QStringLiteral("reads `.md` files"));
    block.setText(QStringLiteral("reads .md files"));
    EXPECT_TRUE(block.codeSpans().isEmpty());
    EXPECT_TRUE(block.formats().isEmpty());
}

} // namespace
} // namespace velled
