/*
 * Puts a text view of a note on top of SharedFile, which does the actual reading and replacing.
 * Bytes coming in pass through noteContent, which decodes them and throws when they are not strict
 * UTF-8; asNoteError turns SharedFile's errors into ObsidianFileError. A change returns finished
 * bytes, for which encode is the counterpart of decode.
 */
#include "sources/obsidian/ObsidianNoteFile.h"

#include "sources/obsidian/ObsidianFileError.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velled {

namespace {

const QByteArray kBom("\xEF\xBB\xBF", 3);

// The file layer's failures as the vault writer reports them.
template <typename F>
decltype(auto) asNoteError(F&& run)
{
    // Only SharedFile::Error is translated. An ObsidianFileError from noteContent or a refusal
    // thrown by a change is not caught here.
    try {
        return run();
    } catch (const SharedFile::Error& e) {
        switch (e.kind()) {
        case SharedFile::Error::Kind::missing:
            throw ObsidianFileError(ObsidianFileError::Kind::fileMissing);
        case SharedFile::Error::Kind::keptChanging:
            throw ObsidianFileError(ObsidianFileError::Kind::keptChanging);
        case SharedFile::Error::Kind::fileSystem:
            break;
        }
        throw ObsidianFileError(ObsidianFileError::Kind::fileSystem, e.detail());
    }
}

ObsidianNoteFile::Content noteContent(const SharedFile::Content& file)
{
    ObsidianNoteFile::Content content;
    // The text comes without its BOM while raw keeps it, so the bom flag is needed to build the
    // same bytes again.
    const auto text = ObsidianNoteFile::decode(file.raw, &content.bom);
    if (!text)
        throw ObsidianFileError(ObsidianFileError::Kind::notUtf8);
    content.text = *text;
    content.snapshot = file.snapshot;
    content.raw = file.raw;
    return content;
}

} // namespace

QString ObsidianNoteFile::resolve(const QString& path)
{
    // With a null buffer realpath allocates the result, which has to be released with free.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        if (errno == ENOENT)
            throw ObsidianFileError(ObsidianFileError::Kind::fileMissing);
        throw ObsidianFileError(ObsidianFileError::Kind::fileSystem, QString::fromLocal8Bit(std::strerror(errno)));
    }
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

ObsidianNoteFile::Content ObsidianNoteFile::read(const QString& realPath)
{
    return noteContent(asNoteError([&] { return SharedFile::read(realPath); }));
}

void ObsidianNoteFile::rewrite(const QString& realPath, const Change& change)
{
    asNoteError([&] {
        // Decoding happens inside the callback, so a repeated call hands the change the fresh
        // text, not the one read first.
        SharedFile::rewrite(realPath, [&](const SharedFile::Content& file) { return change(noteContent(file)); });
    });
}

bool ObsidianNoteFile::createExclusively(const QString& path, const QByteArray& bytes)
{
    return asNoteError([&] { return SharedFile::createExclusively(path, bytes); });
}

void ObsidianNoteFile::setInterleaveForTests(Interleave hook) { SharedFile::setInterleaveForTests(std::move(hook)); }

std::optional<QString> ObsidianNoteFile::decode(const QByteArray& bytes, bool* bom)
{
    const bool hasBom = bytes.startsWith(kBom);
    const QByteArray body = hasBom ? bytes.mid(3) : bytes;
    // The note's own BOM is already cut off, so ConvertInitialBom keeps a second one as a
    // character of the text instead of dropping it. Stateless makes a sequence cut short at the
    // end an error.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    // Only text that encodes back to the same bytes is edited, so untouched lines stay exact.
    if (text.toUtf8() != body)
        return std::nullopt;
    // Written only on success; bom may be null when the caller does not need it.
    if (bom)
        *bom = hasBom;
    return text;
}

QByteArray ObsidianNoteFile::encode(const QString& text, bool bom)
{
    QByteArray bytes = text.toUtf8();
    if (bom)
        bytes.prepend(kBom);
    return bytes;
}

} // namespace velled
