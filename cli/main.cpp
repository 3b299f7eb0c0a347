// tessel-cli: the converter without a screen. main only parses options, calls the core,
// and turns every failure into one line on standard error (and with --json a JSON error
// object on standard output) with the exit status of the table in --help.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "command_failure.h"
#include "commands.h"
#include "run/json_text.h"
#include "support/version.h"
#include "synth_command.h"

namespace {

using tessel::cli::kExitUsage;

// The subcommand named on the command line ("" when none is).
std::string CommandName(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_name() == argv[i]) return sub->get_name();
    }
  }
  return {};
}

bool WantsJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

// One line on standard error; with --json the error object on standard output.
int Report(const std::string& command, const std::string& message, int status, bool json) {
  std::fflush(stdout);
  const std::string prefix = command.empty() ? "tessel-cli" : "tessel-cli " + command;
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s: %s\n", prefix.c_str(), line.c_str());
  if (json) {
    const tessel::Json error = {{"error", {{"message", line}, {"exit", status}}}};
    std::fputs(tessel::JsonText(error).c_str(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Tessel: converts IRIG 106 Chapter 10 recordings into archive files", "tessel-cli"};
  app.set_version_flag("--version", std::string("tessel-cli ") + tessel::kProgramVersion);
  app.require_subcommand(0, 1);
  app.footer(tessel::cli::kExitStatusHelp);
  tessel::cli::AddSynthCommand(app);
  tessel::cli::AddArkCommand(app);
  tessel::cli::AddInfoCommand(app);
  tessel::cli::AddConvertCommand(app);
  tessel::cli::AddReportCommand(app);
  const bool json = WantsJson(argc, argv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Report(CommandName(app, argc, argv), e.what(), kExitUsage, json);
  } catch (const tessel::cli::CommandFailure& e) {
    return Report(e.command(), e.what(), e.status(), json);
  } catch (const tessel::cli::CommandStatus& e) {
    return e.status();
  }
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stdout);
  }
  return 0;
}
