// The about box: product name, version, the maker's identification lines, optional
// comments, and a View Logs button that starts the log viewer on the program's log. The
// viewer it starts is its own and ends when the box closes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "dialogs/log_viewer.h"

namespace tessel {

class AboutBox {
 public:
  static constexpr std::string_view kCaption = "About";
  static constexpr std::string_view kViewLogsCaption = "View Logs";
  static constexpr std::string_view kOkCaption = "OK";
  // Legal notice (naming the licence), maker, where to report problems, what the program
  // does.
  static const std::array<std::string_view, 4> kIdentificationLines;

  // `starter` and `op` must outlive the box; `program_directory` is where the viewer is
  // looked for first.
  AboutBox(ProcessStarter& starter, Operator& op, std::string program_directory,
           std::string product_name, std::string version, std::string program_name,
           std::string log_directory, std::string comments);
  ~AboutBox();
  AboutBox(const AboutBox&) = delete;
  AboutBox& operator=(const AboutBox&) = delete;

  const std::string& ProductText() const { return product_; }
  // "Version " + version.
  std::string VersionText() const { return "Version " + version_; }
  // "Comments : " + comments; shown only when there are comments.
  std::string CommentsText() const { return "Comments : " + comments_; }
  bool CommentsVisible() const { return !comments_.empty(); }
  // The log the View Logs button shows: log directory / program name + ".Log".
  std::string LogPath() const;
  // Where the options, the log and the lock live: "Options, log and lock: " + the log
  // directory (a start from the desktop menu puts them in the state directory).
  std::string LocationText() const;

  // ButtonViewLogsClick: ends a viewer started earlier from this box and starts one.
  bool ViewLogsClick();
  // The box closed: its viewer is ended.
  void Closed();
  bool viewer_running() const { return viewer_.running(); }

 private:
  LogViewerLauncher viewer_;
  std::string product_;
  std::string version_;
  std::string program_;
  std::string log_directory_;
  std::string comments_;
};

}  // namespace tessel
