#include "app/cli/CliOptions.h"

#include "app/cli/CliDriver.h"
#include "app/cli/TerminalView.h"
#include "session/RemotePath.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

CliParseResult Parse(const std::vector<const char*>& words, const CliEnvironment& environment = {}) {
    QStringList arguments{QStringLiteral("tessaly-cli")};
    for (const char* word : words) {
        arguments.append(QString::fromUtf8(word));
    }
    return ParseCliArguments(arguments, environment);
}

TEST(CliOptions, HostPortUserPasswordAndCommands) {
    const CliParseResult r = Parse({"--user", "alice", "--pass", "s3cret", "--config-dir", "/tmp/c",
                                    "ftp.example.org:2121", "quote", "CWD /pub", "quote", "NOOP"});
    ASSERT_TRUE(r.options) << r.error.toStdString();
    EXPECT_EQ(r.options->host, "ftp.example.org");
    EXPECT_EQ(r.options->port, 2121);
    EXPECT_EQ(r.options->user.value_or(""), "alice");
    EXPECT_EQ(r.options->password.value_or(""), "s3cret");
    EXPECT_EQ(r.options->configDir, QStringLiteral("/tmp/c"));
    using K = CliCommand::Kind;
    EXPECT_EQ(r.options->commands, (QList<CliCommand>{{K::Quote, "CWD /pub"}, {K::Quote, "NOOP"}}));
}

TEST(CliOptions, ListingCommands) {
    const CliParseResult r =
        Parse({"host", "ls",    "cd",     "pub dir", "ls",  "up",    "pwd",   "get", "a.bin",
               "get",  "b.bin", "/tmp/x", "ls",      "put", "c.bin", "put",   "d",   "in",
               "pwd",  "mkdir", "m",      "rename",  "a",   "b",     "chmod", "640", "b",
               "rm",   "m",     "passwd", "idle",    "0",   "idle",  "86400"});
    ASSERT_TRUE(r.options) << r.error.toStdString();
    using K = CliCommand::Kind;
    // get takes a local directory unless a command follows it; put LOCAL DIR changes into DIR first.
    EXPECT_EQ(r.options->commands, (QList<CliCommand>{{K::Ls, {}},
                                                      {K::Cd, "pub dir"},
                                                      {K::Ls, {}},
                                                      {K::Up, {}},
                                                      {K::Pwd, {}},
                                                      {K::Get, "a.bin"},
                                                      {K::Get, "b.bin", QStringLiteral("/tmp/x")},
                                                      {K::Ls, {}},
                                                      {K::Put, "c.bin", {}, QStringLiteral("c.bin")},
                                                      {K::Cd, "in"},
                                                      {K::Put, "d", {}, QStringLiteral("d")},
                                                      {K::Pwd, {}},
                                                      {K::Mkdir, "m"},
                                                      {K::Rename, "a", {}, {}, "b"},
                                                      {K::Chmod, "640", {}, {}, "b"},
                                                      {K::Rm, "m"},
                                                      {K::Passwd, {}},
                                                      {K::Idle, "0"},
                                                      {K::Idle, "86400", {}, {}, {}, 86400}}));
}

TEST(CliOptions, PortDefaultsTo21AndMayComeFromTheOption) {
    EXPECT_EQ(Parse({"host"}).options->port, 21);
    EXPECT_EQ(Parse({"--port", "990", "host"}).options->port, 990);
    EXPECT_EQ(Parse({"--port", "990", "host:990"}).options->port, 990);
    EXPECT_FALSE(Parse({"host"}).options->user.has_value());
}

TEST(CliOptions, AnFtpAddressGivesHostPortUserPasswordAndStartDirectory) {
    const CliParseResult full = Parse({"FTP://al%69ce:s%3Acret@example.org:2100/pub/my%20docs", "ls"});
    ASSERT_TRUE(full.options) << full.error.toStdString();
    EXPECT_EQ(full.options->host, "example.org");
    EXPECT_EQ(full.options->port, 2100);
    EXPECT_EQ(full.options->user.value_or(""), "alice");
    EXPECT_EQ(full.options->password.value_or(""), "s:cret");
    EXPECT_EQ(full.options->directory, "/pub/my docs");
    EXPECT_EQ(full.options->commands.size(), 1);
    // The address's password wins over the environment's; --port agrees or is refused.
    const CliParseResult plain = Parse({"--port", "2100", "ftp://example.org"}, {QByteArray("env")});
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->port, 2100);
    EXPECT_EQ(plain.options->password.value_or(""), "env");
    EXPECT_EQ(Parse({"ftp://u:p@h"}, {QByteArray("env")}).options->password.value_or(""), "p");
    for (const std::vector<const char*>& words :
         std::vector<std::vector<const char*>>{{"--user", "bob", "ftp://alice@h"},
                                               {"--pass", "x", "ftp://alice:y@h"},
                                               {"--port", "21", "ftp://h:22"},
                                               {"ftp://h/a%0D%0ADELE%20x"}}) {
        EXPECT_FALSE(Parse(words).options) << words.back();
    }
}

TEST(CliOptions, VersionAndHelpNeedNoHost) {
    EXPECT_TRUE(Parse({"--version"}).options->version);
    EXPECT_TRUE(Parse({"--help"}).options->help);
}

TEST(CliOptions, BadArgumentsAreRefused) {
    for (const std::vector<const char*>& words : std::vector<std::vector<const char*>>{
             {},
             {"--user"},
             {"--port", "0", "h"},
             {"--port", "70000", "h"},
             {"h:port"},
             {"--port", "21", "h:22"},
             {"--bogus", "x", "h"},
             {"ftp://"},
             {":21"},
             {"h", "quote"},
             {"h", "send", "x"},
             {"h", "put"},
             {"h", "rename", "a"},
             {"h", "chmod", "800", "x"},
             {"h", "chmod", "64", "x"},
             {"h", "get"},
             {"h", "quote", "NOOP\r\nDELE x"},
             {"h", "cd"},
             {"h", "cd", ""},
             {"h", "idle"},
             {"h", "idle", "x"},
             {"h", "idle", "-1"},
             {"h", "idle", "+5"},
             {"h", "idle", "1.5"},
             {"h", "idle", "86401"},
             {"h", "idle", "99999999999"},
             {"--timeout", "0", "h"},
             {"--timeout", "-5", "h"},
             {"--timeout", " 5", "h"},
             {"--timeout", "5s", "h"},
             {"--timeout", "2147483648", "h"},
             {"--site"},
             {"--site", "A", "--user", "u"},
             {"--site", "A", "--port", "21"},
             {"--sites", "h"},
         }) {
        const CliParseResult r = Parse(words);
        EXPECT_FALSE(r.options.has_value()) << (r.options ? r.options->host.toStdString() : "");
    }
}

TEST(CliOptions, SiteTakesTheHostsPlaceAndSitesNeedsNoHost) {
    const CliParseResult site = Parse({"--pass", "pw", "--site", "My site", "pwd", "ls"});
    ASSERT_TRUE(site.options) << site.error.toStdString();
    EXPECT_EQ(site.options->siteLabel, "My site");
    EXPECT_EQ(site.options->host, "");
    EXPECT_EQ(site.options->password, "pw");
    using K = CliCommand::Kind;
    EXPECT_EQ(site.options->commands, (QList<CliCommand>{{K::Pwd, {}}, {K::Ls, {}}}));
    const CliParseResult sites = Parse({"--sites", "--config-dir", "/tmp/c"});
    ASSERT_TRUE(sites.options) << sites.error.toStdString();
    EXPECT_TRUE(sites.options->listSites);
    EXPECT_EQ(sites.options->configDir, QStringLiteral("/tmp/c"));
}

TEST(CliOptions, OnConflictTakesAnActionAndCancelsByDefault) {
    EXPECT_EQ(Parse({"h"}).options->onConflict, std::nullopt);
    const std::vector<std::pair<const char*, std::optional<ConflictChoice>>> actions = {
        {"overwrite", ConflictChoice::Overwrite},
        {"resume", ConflictChoice::Resume},
        {"rename", ConflictChoice::Rename},
        {"skip", ConflictChoice::Ignore},
        {"cancel", std::nullopt},
    };
    for (const auto& [value, choice] : actions) {
        const CliParseResult r = Parse({"--on-conflict", value, "h", "ls"});
        ASSERT_TRUE(r.options) << value << ": " << r.error.toStdString();
        EXPECT_EQ(r.options->onConflict, choice) << value;
        EXPECT_EQ(r.options->host, "h") << value;
    }
    for (const char* bad : {"ignore", "Overwrite", "", "ask"}) {
        const CliParseResult r = Parse({"--on-conflict", bad, "h"});
        EXPECT_FALSE(r.options.has_value()) << bad;
        EXPECT_TRUE(r.error.contains(QStringLiteral("--on-conflict"))) << r.error.toStdString();
    }
    EXPECT_FALSE(Parse({"h", "--on-conflict"}).options.has_value()) << "options come before the host";
    EXPECT_TRUE(QByteArray(CliUsage()).contains("--on-conflict ACTION"));
}

// --timeout turns every time-out the engine reads on, in its keys' units, for the run only.
TEST(CliOptions, TimeoutTurnsTheTimeOutsOnInMemory) {
    EXPECT_EQ(Parse({"h"}).options->timeoutSeconds, std::nullopt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessaly.INI"));
    const QByteArray file = "[General]\nUseTimeout=0\nFileDownloadTimeout=60\n";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    struct Case {
        const char* seconds;
        int connect, reply, transferMinutes;
    };
    for (const Case& c : {Case{"1", 1, 1, 1}, Case{"60", 60, 60, 1}, Case{"61", 61, 61, 2},
                          Case{"2147483647", 2147483647, 2147483647, 35791395}}) {
        const CliParseResult r = Parse({"--timeout", c.seconds, "h"});
        ASSERT_TRUE(r.options && r.options->timeoutSeconds) << c.seconds << ": " << r.error.toStdString();
        SettingsStore settings(path);
        ApplyTimeoutOption(settings, *r.options->timeoutSeconds);
        EXPECT_EQ(settings.GetInt(u"general", u"usetimeout", 0), 1) << c.seconds;
        EXPECT_EQ(settings.GetInt(u"General", u"ConnectionTimeout", 20), c.connect) << c.seconds;
        EXPECT_EQ(settings.GetInt(u"General", u"FtpCommandTimeout", 300), c.reply) << c.seconds;
        EXPECT_EQ(settings.GetInt(u"General", u"FileUploadTimeout", 60), c.transferMinutes) << c.seconds;
        EXPECT_EQ(settings.GetInt(u"General", u"FileDownloadTimeout", 60), c.transferMinutes) << c.seconds;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), file);
}

TEST(CliOptions, PasswordFromTheCommandLineComesBeforeTheEnvironment) {
    QTemporaryDir dir;
    const auto file = [&dir](const char* name, const QByteArray& content) {
        QFile out(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return out.fileName().toStdString();
    };
    const std::string lines = file("lines", "first\nsecond\n");
    const std::string crLf = file("crlf", " p\xe9 ss \r\nsecond");
    const std::string unended = file("unended", "last");
    const std::string empty = file("empty", "");
    const std::string tooLong = file("long", QByteArray(5000, 'x'));
    const std::string missing = dir.filePath(QStringLiteral("missing")).toStdString();
    const std::string directory = dir.path().toStdString();
    struct Case {
        std::vector<std::string> words;
        const char* environment; // TESSALY_PASSWORD; nullptr: not set
        std::optional<QByteArray> password;
        const char* refusal = nullptr; // part of the usage error, when it is one
    };
    const std::vector<Case> cases = {
        {{"h"}, nullptr, std::nullopt},
        {{"h"}, "", std::nullopt}, // set but empty counts as not set
        {{"h"}, "from env", "from env"},
        {{"--pass", "arg", "h"}, "from env", "arg"},
        {{"--pass", "", "h"}, "from env", ""},
        {{"--pass-file", lines, "h"}, "from env", "first"},
        {{"--pass-file", crLf, "h"}, nullptr, " p\xe9 ss "}, // bytes and blanks as they are
        {{"--pass-file", unended, "h"}, nullptr, "last"},
        {{"--pass-file", empty, "h"}, "from env", ""},
        {{"--pass", "a", "--pass-file", lines, "h"}, nullptr, {}, "given twice"},
        {{"--pass-file", lines, "--pass", "a", "h"}, nullptr, {}, "given twice"},
        {{"--pass", "a", "--pass", "b", "h"}, nullptr, {}, "given twice"},
        {{"--pass-file", missing, "h"}, "from env", {}, "cannot read the password file"},
        {{"--pass-file", directory, "h"}, "from env", {}, "cannot read the password file"},
        {{"--pass-file", tooLong, "h"}, nullptr, {}, "too long"},
    };
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet(CliEnvironment::kPasswordVariable)
            ? std::optional<QByteArray>(qgetenv(CliEnvironment::kPasswordVariable))
            : std::nullopt;
    for (const Case& c : cases) {
        if (c.environment != nullptr) {
            qputenv(CliEnvironment::kPasswordVariable, c.environment);
        } else {
            qunsetenv(CliEnvironment::kPasswordVariable);
        }
        std::vector<const char*> words;
        for (const std::string& word : c.words) {
            words.push_back(word.c_str());
        }
        const CliParseResult r = Parse(words, CliEnvironment::FromProcess());
        const std::string context = c.words.front() + " ... env " + (c.environment ? c.environment : "unset");
        if (c.refusal != nullptr) {
            EXPECT_FALSE(r.options.has_value()) << context;
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.refusal)))
                << context << ": " << r.error.toStdString();
            if (c.words.front() == "--pass-file" && c.words.size() == 3) { // the error names the file
                EXPECT_TRUE(r.error.contains(QString::fromStdString(c.words[1]))) << r.error.toStdString();
            }
        } else {
            ASSERT_TRUE(r.options.has_value()) << context << ": " << r.error.toStdString();
            EXPECT_EQ(r.options->password, c.password) << context;
        }
    }
    if (saved) {
        qputenv(CliEnvironment::kPasswordVariable, *saved);
    } else {
        qunsetenv(CliEnvironment::kPasswordVariable);
    }
}

TEST(TerminalText, ControlBytesAreEscapedAndTheRestKept) {
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {"", ""},
        {"plain name.txt", "plain name.txt"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"\x1b[2J", "\\x1B[2J"},
        {"a\tb", "a\\x09b"},
        {"cr\rlf\n", "cr\\x0Dlf\\x0A"},
        {QByteArray("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"\\x1B", "\\\\x1B"}, // the escape text itself stays distinguishable
        // Valid UTF-8 stays, continuation bytes from 0x80 to 0x9F included.
        {"Gr\xc3\xbc\xc3\x9f", "Gr\xc3\xbc\xc3\x9f"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "\xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        // C1 controls: U+0080-U+009F in UTF-8, and a lone byte of that range.
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},
        {"\xc2\x85", "\\xC2\\x85"},
        {"\x9b"
         "2J",
         "\\x9B2J"},
        // Not UTF-8: bytes from 0xA0 up stay (a Latin-1 name), the C1 range does not.
        {"caf\xe9", "caf\xe9"},
        {"\xc3", "\xc3"},
        {"\xc3\x1b", "\xc3\\x1B"},
        {"\xc0\x9b", "\xc0\\x9B"},          // overlong form of U+001B...
        {"\xe0\x82\x9b", "\xe0\\x82\\x9B"}, // ...and of U+009B
        {"\xed\xa0\x80", "\xed\xa0\\x80"},  // a surrogate
    };
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(EscapeForTerminal(raw), escaped) << raw.toHex(' ').toStdString();
    }
}

TEST(TerminalText, TheLogIsEscapedOnlyOnATerminal) {
    const QByteArray log = "COMMAND:>  CWD /d\x1b]0;x\x07\r\n              550 a\rb\tc\\\r\n";
    for (const bool onTerminal : {true, false}) {
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* stream = open_memstream(&buffer, &size);
        ASSERT_NE(stream, nullptr);
        {
            TerminalView view(onTerminal, stream);
            view.AppendLog(log, LogColour{0, 0, 0});
            view.ShowFailedCommands({{FailureRecord::Kind::Command, "CWD /d\x1b]0;x\x07"}});
        }
        std::fclose(stream);
        const QByteArray written(buffer, static_cast<qsizetype>(size));
        std::free(buffer);
        const QByteArray expected =
            onTerminal ? QByteArray("COMMAND:>  CWD /d\\x1B]0;x\\x07\n              550 a\\x0Db\\x09c\\\\\n"
                                    "Some commands execute failed,please see more details.\n"
                                    "Command:>CWD /d\\x1B]0;x\\x07\n")
                       : QByteArray("COMMAND:>  CWD /d\x1b]0;x\x07\n              550 a\rb\tc\\\n"
                                    "Some commands execute failed,please see more details.\n"
                                    "Command:>CWD /d\x1b]0;x\x07\n");
        EXPECT_EQ(written.toHex(' '), expected.toHex(' ')) << (onTerminal ? "terminal" : "pipe");
    }
}

} // namespace
} // namespace tessaly

namespace tessaly {
namespace {

TEST(CliPaths, ResolveAndParent) {
    EXPECT_EQ(ResolveRemotePath("/", "pub"), "/pub");
    EXPECT_EQ(ResolveRemotePath("/pub", "docs"), "/pub/docs");
    EXPECT_EQ(ResolveRemotePath("/pub", "/etc"), "/etc");
    EXPECT_EQ(ParentRemotePath("/pub/docs"), "/pub");
    EXPECT_EQ(ParentRemotePath("/pub"), "/");
    EXPECT_EQ(ParentRemotePath("/"), "/");
}

} // namespace
} // namespace tessaly
