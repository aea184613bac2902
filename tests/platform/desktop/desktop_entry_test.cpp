// The desktop's handler as text: an entry's [Desktop Entry] group, the
// argument vector its Exec line gives for the workbook, the folders and file
// names where entries lie, and xdg-mime's answers. Exec lines are written
// here as they stand in the entry file (raw strings), so the string escapes
// and the line's own quoting are both read.

#include "platform/desktop/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavolen::platform::desktop {
namespace {

using Argv = std::vector<std::string>;

const std::string kFile = "/w/現場 1.xls";
const std::string kEntryFile = "/usr/share/applications/calc.desktop";

// The argument vector of an entry with this Exec line, a name and an icon.
std::optional<Argv> Arguments(const std::string& exec, const std::string& more = "Icon=calc-icon\n") {
  const auto entry = ParseDesktopEntry("[Desktop Entry]\nType=Application\nName=Calc\n" + more + "Exec=" + exec + "\n", "");
  if (!entry) {
    ADD_FAILURE() << "no [Desktop Entry] group";
    return std::nullopt;
  }
  return ExecArguments(*entry, kEntryFile, kFile);
}

TEST(DesktopEntryExec, FieldCodesQuotingAndEscapes) {
  struct Case {
    const char* exec;  // as written in the file
    Argv argv;
  };
  const Case cases[] = {
      {R"(calc %f)", {"calc", kFile}},
      {R"(calc %F)", {"calc", kFile}},
      {R"(calc %u)", {"calc", kFile}},
      {R"(calc %U)", {"calc", kFile}},
      // No field code: the file goes last.
      {R"(calc)", {"calc", kFile}},
      {R"(calc --view)", {"calc", "--view", kFile}},
      // The file once, wherever the codes are; inside an argument it is part of it.
      {R"(calc %f %F)", {"calc", kFile}},
      {R"(calc --open=%f)", {"calc", "--open=" + kFile}},
      {R"(calc %f --new)", {"calc", kFile, "--new"}},
      {R"(calc 100%% %f)", {"calc", "100%", kFile}},
      {R"(calc %%f)", {"calc", "%f", kFile}},
      // %i: --icon and the icon; %c the name; %k the entry's own file.
      {R"(calc %i %f)", {"calc", "--icon", "calc-icon", kFile}},
      {R"(calc --caption %c %f)", {"calc", "--caption", "Calc", kFile}},
      {R"(calc --title=%c)", {"calc", "--title=Calc", kFile}},
      {R"(calc %k %f)", {"calc", kEntryFile, kFile}},
      // Deprecated codes are dropped, with an argument made of nothing else.
      {R"(calc %d %D %n %N %v %m %f)", {"calc", kFile}},
      {R"(calc --dir=%d %f)", {"calc", "--dir=", kFile}},
      {R"(calc --x%i %f)", {"calc", "--x", kFile}},
      // Double quotes make one argument; inside them \" \` \$ \\ stand for the
      // character, written \\" \\` \\$ \\\\ in the file (string escapes come first).
      {R"("/opt/My Calc/calc" %f)", {"/opt/My Calc/calc", kFile}},
      {R"(calc "--title=A b" %U)", {"calc", "--title=A b", kFile}},
      {R"(calc "say \\"hi\\"" %f)", {"calc", "say \"hi\"", kFile}},
      {R"(calc "a\\`b" "a\\$b" "a\\\\b" %f)", {"calc", "a`b", "a$b", "a\\b", kFile}},
      // ... and a single backslash before them reads the same.
      {R"(calc "say \"hi\"" "a\$b" %f)", {"calc", "say \"hi\"", "a$b", kFile}},
      {R"(calc "a\xb" %f)", {"calc", "a\\xb", kFile}},
      {R"(calc "" %f)", {"calc", "", kFile}},
      // Quoted, the characters a shell would read are plain text.
      {R"(calc "a'b<c>d~e|f&g;h*i?j#k(l)m" %f)", {"calc", "a'b<c>d~e|f&g;h*i?j#k(l)m", kFile}},
      // A quoted part inside an argument, as desktops read it (Wine's entries).
      {R"(env WINEPREFIX="/home/u/.wine" wine start /ProgIDOpen Excel.Sheet.8 %f)",
       {"env", "WINEPREFIX=/home/u/.wine", "wine", "start", "/ProgIDOpen", "Excel.Sheet.8", kFile}},
      // String escapes: \s a space, \t a tab (both separate), \n inside quotes.
      {R"(calc\s--view %f)", {"calc", "--view", kFile}},
      {R"(calc\t%f)", {"calc", kFile}},
      {R"(calc "two\nlines" %f)", {"calc", "two\nlines", kFile}},
      {R"(calc a\\ b %f)", {"calc", "a b", kFile}},
      {"calc   --view\t %f  ", {"calc", "--view", kFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    const auto argv = Arguments(c.exec);
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(*argv, c.argv);
  }
}

TEST(DesktopEntryExec, AMalformedLineIsRefused) {
  for (const char* exec : {
           R"()", R"(   )", R"(%d)",                     // no program
           R"(calc "unclosed %f)", R"(calc \)",           // an open quote, a lone backslash
           R"(calc %x)", R"(calc %Z %f)", R"(calc 50%)",  // codes the desktop does not define
           R"(FOO=1 calc %f)",                            // a program name with "="
           R"(calc 'a b' %f)", R"(calc a|b)", R"(calc a&)", R"(calc a;b)", R"(calc $HOME/x)",
           R"(calc ~/x)", R"(calc *.xls)", R"(calc a?)", R"(calc #x)", R"(calc (x))", R"(calc `x`)",
           R"(calc <in)", R"(calc >out)", R"(calc a\nb)",  // shell characters outside quotes
       }) {
    SCOPED_TRACE(exec);
    EXPECT_EQ(Arguments(exec), std::nullopt);
  }
  // No Exec line at all.
  const auto entry = ParseDesktopEntry("[Desktop Entry]\nName=Calc\n", "");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(ExecArguments(*entry, kEntryFile, kFile), std::nullopt);
}

TEST(DesktopEntryExec, IconAndNameAsTheEntryHasThem) {
  // No icon: %i gives nothing.
  EXPECT_EQ(Arguments("calc %i %f", ""), (Argv{"calc", kFile}));
  // The name for the locale.
  const auto entry = ParseDesktopEntry("[Desktop Entry]\nName=Calc\nName[ja]=表計算\nExec=calc --caption %c\n",
                                       "ja_JP.UTF-8");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(ExecArguments(*entry, kEntryFile, kFile), (Argv{"calc", "--caption", "表計算", kFile}));
}

TEST(DesktopEntryExec, TheFileNameIsNeverReadForFieldCodesOrQuotes) {
  const auto entry = ParseDesktopEntry("[Desktop Entry]\nName=Calc\nExec=calc --open=%f %F\n", "");
  ASSERT_TRUE(entry.has_value());
  for (const std::string file : {"/w/%f %c.xls", "/w/\"a\" b.xls", "/w/$(x);|.xls", "/w/\\s.xls"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ExecArguments(*entry, kEntryFile, file), (Argv{"calc", "--open=" + file}));
  }
}

TEST(DesktopEntryGroup, OnlyTheKeysOfTheDesktopEntryGroupAreRead) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<std::string> exec;
  };
  const Case cases[] = {
      {"a plain entry", "[Desktop Entry]\nExec=calc %f\n", "calc %f"},
      {"spaces around the equals sign", "[Desktop Entry]\nExec = calc %f\n", "calc %f"},
      {"comments and blank lines", "# Exec=before\n\n[Desktop Entry]\n\n# Exec=commented\n  \nExec=calc %f\n", "calc %f"},
      {"line ends with a carriage return", "[Desktop Entry]\r\nName=Calc\r\nExec=calc %f\r\n", "calc %f"},
      {"no line end at the end", "[Desktop Entry]\nExec=calc %f", "calc %f"},
      {"a localized key is not the key", "[Desktop Entry]\nExec[de]=falsch %f\nExec=calc %f\n", "calc %f"},
      {"only a localized key", "[Desktop Entry]\nExec[de]=falsch %f\n", std::nullopt},
      {"other keys that start alike", "[Desktop Entry]\nExecutable=falsch\nExecX=falsch\n", std::nullopt},
      {"a key before any group", "Exec=before %f\n[Desktop Entry]\nName=Calc\n", std::nullopt},
      {"an action's key", "[Desktop Entry]\nName=Calc\n[Desktop Action new]\nExec=calc --new\n", std::nullopt},
      {"another group first", "[Desktop Action new]\nExec=calc --new\n[Desktop Entry]\nExec=calc %f\n", "calc %f"},
      {"the group again later", "[Desktop Entry]\nName=Calc\n[Other]\n[Desktop Entry]\nExec=again %f\n",
       std::nullopt},
      {"the first of a repeated key", "[Desktop Entry]\nExec=calc %f\nExec=later %f\n", "calc %f"},
      {"a line without an equals sign", "[Desktop Entry]\nExec\nExec=calc %f\n", "calc %f"},
      {"a group name's case counts", "[desktop entry]\nExec=calc %f\n[Desktop Entry]\nName=Calc\n", std::nullopt},
      {"string escapes", "[Desktop Entry]\nExec=calc\\s\\\\x\\y\n", "calc \\x\\y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entry = ParseDesktopEntry(c.text, "");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->exec, c.exec);
  }
  EXPECT_EQ(ParseDesktopEntry("", ""), std::nullopt);
  EXPECT_EQ(ParseDesktopEntry("Exec=calc %f\n[Desktop Action new]\nExec=calc\n", ""), std::nullopt);
}

TEST(DesktopEntryGroup, HiddenTryExecAndIcon) {
  const auto entry =
      ParseDesktopEntry("[Desktop Entry]\nExec=calc\nTryExec=/opt/calc/bin/calc\nHidden=true\nIcon=calc-icon\n", "");
  ASSERT_TRUE(entry.has_value());
  EXPECT_TRUE(entry->hidden);
  EXPECT_EQ(entry->tryExec, "/opt/calc/bin/calc");
  EXPECT_EQ(entry->icon, "calc-icon");
  for (const char* text : {"[Desktop Entry]\nHidden=false\n", "[Desktop Entry]\nHidden=yes\n", "[Desktop Entry]\n",
                           "[Desktop Entry]\n[Other]\nHidden=true\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseDesktopEntry(text, "")->hidden);
  }
}

TEST(DesktopEntryGroup, TheNameForTheLocale) {
  const char* text =
      "[Desktop Entry]\nName=Calc\nName[ja]=表計算\nName[ja_JP]=表計算ソフト\nName[sr]=Табела\n"
      "Name[sr@latin]=Tabela\nName[de_DE@euro]=Tabelle (Euro)\nName[de]=Tabelle\n";
  struct Case {
    const char* locale;
    const char* name;
  };
  const Case cases[] = {
      {"ja_JP.UTF-8", "表計算ソフト"},   {"ja_JP", "表計算ソフト"}, {"ja", "表計算"},
      {"ja_XX.UTF-8", "表計算"},         {"sr_RS@latin", "Tabela"}, {"sr_RS", "Табела"},
      {"de_DE.UTF-8@euro", "Tabelle (Euro)"}, {"de_AT", "Tabelle"},  {"fr_FR.UTF-8", "Calc"},
      {"C", "Calc"},                     {"C.UTF-8", "Calc"},       {"POSIX", "Calc"},
      {"", "Calc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(ParseDesktopEntry(text, c.locale)->name, c.name);
  }
}

TEST(DesktopEntryFolders, TheApplicationFoldersInOrder) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* dataDirs;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"/d", "/h", "/a:/b", {"/d/applications", "/a/applications", "/b/applications"}},
      {nullptr, "/h", nullptr, {"/h/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
      {"", "/h", "", {"/h/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
      {nullptr, nullptr, "/a", {"/a/applications"}},
      // Relative folders are not taken; empty parts of the list neither.
      {"rel", "/h", "/a::rel:/b:", {"/h/.local/share/applications", "/a/applications", "/b/applications"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " " + (c.dataDirs ? c.dataDirs : "(unset)"));
    EXPECT_EQ(ApplicationFolders(c.dataHome, c.home, c.dataDirs), c.folders);
  }
}

TEST(DesktopEntryFolders, AnIdNamesTheFileOrOneInAFolderBelow) {
  EXPECT_EQ(DesktopEntryPaths("calc.desktop", {"/a", "/b"}),
            (std::vector<std::string>{"/a/calc.desktop", "/b/calc.desktop"}));
  EXPECT_EQ(DesktopEntryPaths("kde-foo.desktop", {"/a"}),
            (std::vector<std::string>{"/a/kde-foo.desktop", "/a/kde/foo.desktop"}));
  EXPECT_EQ(DesktopEntryPaths("a-b-c.desktop", {"/a"}),
            (std::vector<std::string>{"/a/a-b-c.desktop", "/a/a/b-c.desktop", "/a/a-b/c.desktop", "/a/a/b/c.desktop"}));
  EXPECT_TRUE(DesktopEntryPaths("../x.desktop", {"/a"}).empty());
  EXPECT_TRUE(DesktopEntryPaths("", {"/a"}).empty());
  // Many dashes stay a bounded number of names.
  EXPECT_EQ(DesktopEntryPaths("a-b-c-d-e-f-g-h-i-j-k-l-m.desktop", {"/a"}).size(), 1024u);
}

TEST(DesktopEntryAnswers, XdgMimesAnswers) {
  const std::string xls = "application/vnd.ms-excel";
  const std::string xlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  struct Case {
    std::optional<std::string> answer;
    const char* file;
    std::string type;
  };
  const Case cases[] = {
      {xlsx + "\n", "/w/a.xls", xlsx},
      {"  " + xls + "; charset=binary\nmore\n", "/w/a.xlsx", xls},
      {std::nullopt, "/w/a.xls", xls},
      {std::nullopt, "/w/A.XLSX", xlsx},
      {"application/octet-stream\n", "/w/a.xlsx", xlsx},
      {"text/plain\n", "/w/a.xls", xls},
      {"\n", "/w/a", xls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("(none)"));
    EXPECT_EQ(FileTypeFromAnswer(c.answer, c.file), c.type);
  }
  EXPECT_EQ(DesktopIdFromAnswer(std::string("gnumeric.desktop\n")), "gnumeric.desktop");
  EXPECT_EQ(DesktopIdFromAnswer(std::string("\n")), "");
  EXPECT_EQ(DesktopIdFromAnswer(std::nullopt), "");
}

}  // namespace
}  // namespace tavolen::platform::desktop
