// Finding, starting and ending the log viewer.
#include "dialogs/log_viewer.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tessel {

namespace {

namespace fs = std::filesystem;

bool IsProgram(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

LogViewerPlaces FindLogViewer(const std::string& program_directory) {
  LogViewerPlaces places;
  if (!program_directory.empty()) {
    places.beside_program = (fs::path(program_directory) / kLogViewerProgram).string();
  }
  places.on_path = kLogViewerProgram;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (entry.empty()) continue;
    const fs::path candidate = fs::path(std::string(entry)) / kLogViewerProgram;
    if (IsProgram(candidate)) {
      places.on_path = candidate.string();
      break;
    }
  }
  return places;
}

LogViewerLauncher::LogViewerLauncher(ProcessStarter& starter, std::string program_directory,
                                     Operator& op)
    : starter_(starter), program_directory_(std::move(program_directory)), op_(op) {}

LogViewerLauncher::~LogViewerLauncher() {
  Terminate();
}

void LogViewerLauncher::Terminate() {
  if (process_) process_->Terminate();
  process_.reset();
}

bool LogViewerLauncher::Show(const std::string& log_path) {
  Terminate();
  const LogViewerPlaces places = FindLogViewer(program_directory_);
  if (!places.beside_program.empty()) process_ = starter_.Start(places.beside_program, log_path);
  if (process_) return true;
  op_.Error(std::string("Could Not Find ") +
                (places.beside_program.empty() ? kLogViewerProgram : places.beside_program) +
                ".  Looking in Debug Directory.  BUILD ERROR FOR INSTALL.",
            1);
  process_ = starter_.Start(places.on_path, log_path);
  if (process_) return true;
  op_.Error("Could Not Find Debug  " + places.on_path + ".  Cannot View Log Files", 1);
  return false;
}

}  // namespace tessel
