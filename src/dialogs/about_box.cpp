// The about box.
#include "dialogs/about_box.h"

#include <filesystem>

namespace tessel {

const std::array<std::string_view, 4> AboutBox::kIdentificationLines = {
    "Tessel is free software under the MIT licence; it comes with no warranty of any kind.",
    "Copyright (c) The Tessel developers", "Report problems through the project's issue tracker",
    "Chapter 10 recordings to DRUX archives"};

AboutBox::AboutBox(ProcessStarter& starter, Operator& op, std::string program_directory,
                   std::string product_name, std::string version, std::string program_name,
                   std::string log_directory, std::string comments)
    : viewer_(starter, std::move(program_directory), op),
      product_(std::move(product_name)),
      version_(std::move(version)),
      program_(std::move(program_name)),
      log_directory_(std::move(log_directory)),
      comments_(std::move(comments)) {}

AboutBox::~AboutBox() = default;

std::string AboutBox::LogPath() const {
  return (std::filesystem::path(log_directory_) / (program_ + ".Log")).string();
}

std::string AboutBox::LocationText() const {
  return "Options, log and lock: " + log_directory_;
}

bool AboutBox::ViewLogsClick() {
  return viewer_.Show(LogPath());
}

void AboutBox::Closed() {
  viewer_.Terminate();
}

}  // namespace tessel
