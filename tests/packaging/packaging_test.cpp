// What the desktop and the system see of Tessel besides its programs: the desktop entry,
// the MIME type of Chapter 10 recordings, the AppStream metadata, the manual pages, and
// the programs' --help and --version. The checks that need a validator (desktop-file-
// validate, appstreamcli, update-mime-database, man) are skipped where it is not
// installed; tools/setup-deps.sh installs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TESSEL_SOURCE_DIR;
const fs::path kManDir = TESSEL_MAN_DIR;
const std::string kGuiDir = TESSEL_GUI_DIR;  // empty when the desktop programs are not built
constexpr const char* kMimeType = "application/x-irig106-ch10";

struct Command {
  int status = -1;
  std::string output;  // standard output and standard error
};

Command RunShell(const std::string& command) {
  Command result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

bool Installed(const std::string& tool) {
  return RunShell("command -v " + tool).status == 0;
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

TEST(DesktopEntry, OpensRecordingsAndIsValid) {
  const std::string entry = ReadTextFile((kSource / "gui" / "tessel.desktop").string());
  EXPECT_NE(entry.find("\nExec=tessel %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=" + std::string(kMimeType) + ";\n"), std::string::npos);
  if (!Installed("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate not installed";
  const Command check =
      RunShell("desktop-file-validate " + Quoted(kSource / "gui" / "tessel.desktop"));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "");
}

TEST(AppStreamMetadata, IsValidAndNamesTheLicenceAndTheMimeType) {
  const fs::path metainfo = kSource / "gui" / "tessel.metainfo.xml";
  const std::string text = ReadTextFile(metainfo.string());
  EXPECT_NE(text.find("<project_license>MIT</project_license>"), std::string::npos);
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">tessel.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(text.find("<mediatype>" + std::string(kMimeType) + "</mediatype>"), std::string::npos);
  if (!Installed("appstreamcli")) GTEST_SKIP() << "appstreamcli not installed";
  const Command check = RunShell("appstreamcli validate --no-net " + Quoted(metainfo));
  EXPECT_EQ(check.status, 0) << check.output;
}

// The shared MIME database built from the project's entry alone: both extensions, and
// the sync pattern 0xEB25 (little-endian) at the start of the file.
TEST(MimeType, MatchesTheExtensionsAndTheFirstPacketsSyncPattern) {
  if (!Installed("update-mime-database")) GTEST_SKIP() << "update-mime-database not installed";
  TempDir dir;
  fs::create_directories(dir.path() / "packages");
  fs::copy_file(kSource / "gui" / "tessel-mime.xml", dir.path() / "packages" / "tessel.xml");
  const Command build = RunShell("update-mime-database " + Quoted(dir.path()));
  ASSERT_EQ(build.status, 0) << build.output;
  // (It notes that a temporary directory is not on the search path.)
  EXPECT_EQ(build.output.find("arning"), std::string::npos) << build.output;
  EXPECT_EQ(build.output.find("rror"), std::string::npos) << build.output;
  const std::string globs = ReadTextFile(dir.File("globs2"));
  for (const char* pattern : {"*.c10", "*.ch10"}) {
    EXPECT_NE(globs.find(std::string(kMimeType) + ":" + pattern + "\n"), std::string::npos)
        << pattern << "\n"
        << globs;
  }
  // A magic rule: offset 0, two bytes, 0x25 0xEB.
  const std::string magic = ReadTextFile(dir.File("magic"));
  const std::string rule =
      "[50:" + std::string(kMimeType) + "]\n>0=" + std::string("\0\2", 2) + "\x25\xEB\n";
  EXPECT_NE(magic.find(rule), std::string::npos);
}

std::vector<std::string> ManPages() {
  std::vector<std::string> pages = {"tessel-cli"};
  if (!kGuiDir.empty()) {
    pages.push_back("tessel");
    pages.push_back("tessel-logview");
  }
  return pages;
}

TEST(ManualPages, RenderWithTheirSections) {
  if (!fs::exists(kManDir / "tessel-cli.1")) GTEST_SKIP() << "help2man not installed at build time";
  if (!Installed("man")) GTEST_SKIP() << "man not installed";
  for (const std::string& page : ManPages()) {
    SCOPED_TRACE(page);
    const fs::path file = kManDir / (page + ".1");
    ASSERT_TRUE(fs::exists(file));
    // Rendered as `man -l` shows it, with groff's warnings on.
    const Command shown =
        RunShell("MANWIDTH=80 MANPAGER=cat MAN_KEEP_FORMATTING= man --warnings -l " + Quoted(file));
    ASSERT_EQ(shown.status, 0) << shown.output;
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "AUTHOR", "SEE ALSO"}) {
      EXPECT_NE(shown.output.find("\n" + std::string(heading) + "\n"), std::string::npos)
          << heading << "\n"
          << shown.output;
    }
    EXPECT_EQ(shown.output.find("warning"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("NAME\n       " + page + " "), std::string::npos) << shown.output;
  }
}

// --help and --version need no display: help2man runs them at build time, and a person
// may ask on a machine without one.
TEST(DesktopPrograms, AnswerHelpAndVersionWithoutADisplay) {
  if (kGuiDir.empty()) GTEST_SKIP() << "desktop programs not built";
  // (A sanitizer build's leak check would report the toolkit's one-time allocations, as
  // for the GUI tests.)
  const std::string no_display =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0 ";
  struct Case {
    const char* program;
    const char* argument;
    const char* starts;
  };
  const Case cases[] = {
      {"tessel", "--help", "Usage: tessel [OPTION]... [RECORDING]\n"},
      {"tessel", "-h", "Usage: tessel"},
      {"tessel", "--version", "tessel 1.10\nCopyright (c) The Tessel developers\nLicence: MIT"},
      {"tessel-logview", "--help", "Usage: tessel-logview LOGFILE\n"},
      {"tessel-logview", "--version", "tessel-logview 1.10\n"},
  };
  for (const Case& c : cases) {
    const Command run =
        RunShell(no_display + Quoted(fs::path(kGuiDir) / c.program) + " " + c.argument);
    EXPECT_EQ(run.status, 0) << c.program << " " << c.argument << "\n" << run.output;
    EXPECT_EQ(run.output.rfind(c.starts, 0), 0u) << c.program << " " << c.argument << "\n"
                                                 << run.output;
  }
  // What the toolkit does not take is refused, with a pointer to --help.
  const Command wrong = RunShell("QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " +
                                 Quoted(fs::path(kGuiDir) / "tessel") + " --frobnicate");
  EXPECT_EQ(wrong.status, 2) << wrong.output;
  EXPECT_NE(wrong.output.find("tessel: unknown option --frobnicate\n"
                              "Try 'tessel --help' for more information.\n"),
            std::string::npos)
      << wrong.output;
}

TEST(Licence, IsTheMitLicenceOfTheTesselDevelopers) {
  const std::string licence = ReadTextFile((kSource / "LICENSE").string());
  EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) The Tessel developers\n", 0), 0u)
      << licence;
  const std::string readme = ReadTextFile((kSource / "README.md").string());
  EXPECT_NE(readme.find("MIT licence"), std::string::npos);
}

}  // namespace
}  // namespace tessel::test
