#include "support/ui.h"

namespace tessel {

void ScriptedUserInterface::MessageBox(const std::string& caption, const std::string& text,
                                       BoxIcon icon) {
  boxes.push_back({caption, text, icon});
}

bool ScriptedUserInterface::PromptText(const std::string& caption, const std::string& prompt,
                                       std::string& value) {
  prompts.push_back({caption, prompt, value});
  if (prompt_answers.empty()) return false;
  std::string answer = std::move(prompt_answers.front());
  prompt_answers.pop_front();
  if (answer == kCancel) return false;
  value = std::move(answer);
  return true;
}

bool ScriptedUserInterface::OpenFile(const OpenFileRequest& request, std::string& chosen) {
  file_requests.push_back(request);
  if (file_answers.empty()) return false;
  std::string answer = std::move(file_answers.front());
  file_answers.pop_front();
  if (answer == kCancel) return false;
  chosen = std::move(answer);
  return true;
}

bool ScriptedUserInterface::OpenFiles(const OpenFileRequest& request,
                                      std::vector<std::string>& chosen) {
  std::string answer;
  if (!OpenFile(request, answer)) return false;
  chosen.clear();
  std::size_t from = 0;
  while (from <= answer.size()) {
    const std::size_t end = std::min(answer.find('\n', from), answer.size());
    if (end > from) chosen.push_back(answer.substr(from, end - from));
    from = end + 1;
  }
  return !chosen.empty();
}

}  // namespace tessel
