// ftp:// addresses from the command line: what is read from them, and what is refused.
#include "sites/FtpUrl.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

using namespace Qt::StringLiterals;

struct Accepted {
    const char* text;
    FtpUrl url;
};

TEST(FtpUrl, AcceptedAddresses) {
    const std::vector<Accepted> cases = {
        {"ftp://127.0.0.1", {"127.0.0.1", {}, {}, {}, {}}},
        {"ftp://127.0.0.1/", {"127.0.0.1", {}, {}, {}, {}}},
        {"FTP://127.0.0.1:2120", {"127.0.0.1", 2120, {}, {}, {}}},
        {"ftp://host.example:21/pub/docs", {"host.example", 21, {}, {}, "/pub/docs"}},
        {"ftp://alice@h", {"h", {}, "alice", {}, {}}},
        {"ftp://alice:@h", {"h", {}, "alice", "", {}}},
        {"ftp://alice:secret@10.0.0.1:65535/", {"10.0.0.1", 65535, "alice", "secret", {}}},
        // %XX in the user, password and path is decoded; the last "@" ends the user part.
        {"ftp://a%40b%3A:p%40ss:w%2F@h/dir%20one/f%C3%BCr",
         {"h", {}, "a@b:", "p@ss:w/", "/dir one/f\xc3\xbcr"}},
        {"ftp://u:p@x@h", {"h", {}, "u", "p@x", {}}},
        {"ftp://[::1]:2121/x", {"::1", 2121, {}, {}, "/x"}},
        {"ftp://[fe80::1]", {"fe80::1", {}, {}, {}, {}}},
    };
    for (const Accepted& c : cases) {
        const FtpUrlResult result = ParseFtpUrl(c.text);
        ASSERT_TRUE(result.url) << c.text << ": " << result.error.toStdString();
        EXPECT_EQ(*result.url, c.url) << c.text;
    }
}

TEST(FtpUrl, RefusedAddresses) {
    const std::vector<QByteArray> cases = {
        "",
        "127.0.0.1",
        "http://h/",
        "ftp:/h",
        "ftp://",
        "ftp:///pub",
        "ftp://alice:secret@/pub",
        "ftp://:21",
        "ftp://h:",
        "ftp://h:0",
        "ftp://h:65536",
        "ftp://h:99999999999",
        "ftp://h:+21",
        "ftp://h:2x",
        "ftp://h h",
        "ftp://h%41",
        "ftp://[::1",
        "ftp://[::1]x",
        "ftp://[g::1]",
        "ftp://h/a%",
        "ftp://h/a%4",
        "ftp://h/a%zz",
        "ftp://h/a%0d%0aDELE x",
        "ftp://h/a%00",
        "ftp://u%0A:p@h",
        "ftp://u:p%0D@h",
        QByteArray("ftp://h/a\nb"),
        QByteArray("ftp://h\r/"),
        QByteArray("ftp://h/a\0b", 11),
        "ftp://h/" + QByteArray(kMaxFtpUrlLength, 'a'),
    };
    for (const QByteArray& text : cases) {
        const FtpUrlResult result = ParseFtpUrl(text);
        EXPECT_FALSE(result.url) << text.toStdString();
        EXPECT_FALSE(result.url || result.error.isEmpty()) << text.toStdString();
    }
}

TEST(FtpUrl, RequestFollowsTheQuickConnectRules) {
    QTemporaryDir dir;
    SettingsStore settings(dir.path() + u"/tessaly.INI"_s);
    settings.WriteString(u"General", u"AnommousEmail", u"me@example.org"_s);
    const auto anonymous = FtpUrlRequest(*ParseFtpUrl("ftp://h").url, settings);
    EXPECT_EQ(anonymous.userName, "anonymous");
    EXPECT_EQ(anonymous.password, "me@example.org");
    EXPECT_EQ(anonymous.port, 21);
    EXPECT_EQ(anonymous.directory, "");
    const auto alice = FtpUrlRequest(*ParseFtpUrl("ftp://alice:s%20x@h:2120/pub").url, settings);
    EXPECT_EQ(alice.host, "h");
    EXPECT_EQ(alice.userName, "alice");
    EXPECT_EQ(alice.password, "s x");
    EXPECT_EQ(alice.port, 2120);
    EXPECT_EQ(alice.directory, "/pub");
}

} // namespace
} // namespace tessaly
