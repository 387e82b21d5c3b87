#include "platform/FileManagerReveal.h"

#include <gtest/gtest.h>

using namespace velled;

TEST(FileManagerReveal, WithoutAFileManagerOnTheBusTheFolderOpens)
{
    // The test main cuts the session bus off, as on a desktop without one.
    QList<QUrl> opened;
    FileManagerReveal::reveal(QStringLiteral("/home/someone/Downloads/velled-week-2026-W11-classic-sticker.png"),
                              [&](const QUrl& folder) { opened << folder; });
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/someone/Downloads"))});
}
