// The window started with an ftp:// address on the command line, as the desktop's URL handler does.
#include "ui/StartupAddress.h"

#include "GuiSupport.h"
#include "MainFrameFixture.h"
#include "panes/LocalView.h"
#include "support/FtpServerProcess.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace tessaly::test {
namespace {

using namespace Qt::StringLiterals;

// The address's user, %-encoded password and path reach the server; the picture of the connected
// window is the one the package's AppStream data shows.
TEST_F(MainFrameTest, AnFtpAddressConnectsAndListsItsPath) {
    std::unique_ptr<FtpServerProcess> server;
    TESSALY_START_FTP_SERVER_OR_SKIP(server, FtpServerProcess::Kind::Pyftpdlib);
    QString error;
    EXPECT_FALSE(ConnectToAddress(frame(), "ftp://127.0.0.1:21/a%0D%0AQUIT", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(frame().Engine().Session(), nullptr);

    // The server's welcome comes after the first listing.
    HandleNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); }, 15000);
    const QByteArray address = "ftp://alice:s%65cret@127.0.0.1:" + QByteArray::number(server->port()) + '/';
    ASSERT_TRUE(ConnectToAddress(frame(), address, &error)) << qPrintable(error);
    ASSERT_TRUE(WaitForIdleListing("/")) << qPrintable(LogText());
    EXPECT_TRUE(RemoteNames().contains(u"pub"_s)) << qPrintable(RemoteNames().join(u','));
    EXPECT_TRUE(RemoteNames().contains(u"incoming"_s));
    EXPECT_TRUE(LogText().contains(u"USER alice"_s)) << qPrintable(LogText());
    // The picture shows the server's tree on both sides, nothing of the machine's own folders.
    ASSERT_TRUE(frame().LocalPane().SetDirectory(server->root()));
    EXPECT_FALSE(SaveScreenshot(frame(), u"main-window"_s).isEmpty());

    HandleNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); }, 15000);
    ASSERT_TRUE(ConnectToAddress(frame(), address + "pub/docs", &error));
    ASSERT_TRUE(WaitForIdleListing("/pub/docs")) << qPrintable(LogText());
    EXPECT_TRUE(RemoteNames().contains(u"readme.txt"_s)) << qPrintable(RemoteNames().join(u','));
}

} // namespace
} // namespace tessaly::test
