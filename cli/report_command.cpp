// tessel-cli report: the data-quality page of a conversion, made from the JSON summary
// `tessel-cli convert --json` printed (its "quality" object).
//
// Exit status 0 when the page was written; 1 when the summary cannot be read or holds
// no quality record, or the page cannot be written (one line on standard error says
// which and why); 2 when no summary is named.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "command_failure.h"
#include "commands.h"
#include "run/quality_json.h"
#include "run/quality_page.h"

namespace tessel::cli {

namespace {

struct ReportOptions {
  std::string run_json;
  std::string output;  // "" beside the summary with .html; "-" standard output
};

constexpr const char* kUsage = "tessel-cli report RUN.json [-o FILE.html]";

[[noreturn]] void Fail(const std::string& message, int status = kExitFailed) {
  std::fflush(stdout);
  cli::Fail("report", message, status);
}

void RunReport(const ReportOptions& options) {
  if (options.run_json.empty()) Fail("no run summary named: usage: " + std::string(kUsage), kExitUsage);
  const QualityReadResult read = ReadRunQualityFile(options.run_json);
  if (!read.ok()) Fail(read.error);
  const std::string source = std::filesystem::path(options.run_json).filename().string();
  if (options.output == "-") {
    const std::string html = QualityPageHtml(read.record, source);
    if (std::fwrite(html.data(), 1, html.size(), stdout) != html.size() || std::fflush(stdout) != 0) {
      Fail("cannot write standard output");
    }
    return;
  }
  const std::string output =
      options.output.empty()
          ? std::filesystem::path(options.run_json).replace_extension(".html").string()
          : options.output;
  const std::string error = WriteQualityPage(read.record, source, output);
  if (!error.empty()) Fail(error);
  std::printf("wrote %s\n", output.c_str());
  std::fflush(stdout);
}

}  // namespace

void AddReportCommand(CLI::App& app) {
  auto options = std::make_shared<ReportOptions>();
  CLI::App* report = app.add_subcommand(
      "report", "Write the data-quality page (HTML) of a conversion from its JSON summary");
  report->add_option("RUN.json", options->run_json,
                     "The summary tessel-cli convert --json printed");
  report->add_option("-o,--output", options->output,
                     "The page to write (default: RUN.html beside the summary; - for standard "
                     "output)");
  report->footer(
      "The page is one HTML file without scripts or links: per stream its lock timeline (green "
      "in lock, red lost, grey no data, amber merged short stretches, dark the file ranges "
      "skipped) with its figures, then the recording's damage.");
  report->callback([options] { RunReport(*options); });
}

}  // namespace tessel::cli
